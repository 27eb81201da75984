/*
 * Turns the words of a command line into a RenderOptions, or into the text of the first problem
 * found. Parse walks the words once from left to right and separates each option from its value.
 * ApplyOption then checks and stores the value through the small parsers, whose number readers
 * accept a text only if it is used up to its last character. Problems travel upwards as strings,
 * empty meaning success, and the first one ends the walk with the earlier options already stored.
 * Rules about the line as a whole, such as exactly one action, wait for CheckComplete after the
 * last word.
 */
#include "RenderOptions.h"

#include <charconv>
#include <cmath>

#include "core/ZoomedView.h"

// Printed to stdout for --help and to stderr after a usage problem. The defaults and the zoom
// limit are written out by hand, so a change to RenderOptions or kMaxViewZoom must be repeated
// here.
const char* const kRenderUsage =
    "用法: quorimap-render [--size WxH] [--vertex-color black|red|blue]\n"
    "                      [--edge-color black|red|blue] [--labels] [--view CX,CY,FACTOR]\n"
    "                      (--dump | --trace | --stats | -o OUT.png|OUT.svg|OUT.pdf)\n"
    "                      FILE.layout|-\n"
    "\n"
    "读取 .layout 图文件 (给出 - 时从标准输入读取), 按查看器的画法画出它。\n"
    "\n"
    "  --size WxH            绘图区的宽和高 (默认 1000x1000)\n"
    "  --vertex-color COLOR  顶点颜色: black, red 或 blue (默认 red)\n"
    "  --edge-color COLOR    边的颜色: black, red 或 blue (默认 blue)\n"
    "  --labels              在每个顶点旁标出它的编号\n"
    "  --view CX,CY,FACTOR   画出窗口放大 FACTOR 倍 (1 为适合窗口, 至多 16777216)、\n"
    "                        以模型坐标 (CX, CY) 为中心时显示的部分\n"
    "  --dump                在标准输出列出图: 第一行 \"n m\", 然后每个顶点一行 \"x y s0 s1 ...\"\n"
    "  --trace               在标准输出列出绘图操作, 每行一个\n"
    "  --stats               在标准输出以一个 JSON 对象列出图的统计: 顶点, 邻点项, 边, 单向项,\n"
    "                        自环, 重复项, 越界项, 孤立顶点, 度数, 坐标范围\n"
    "  -o OUT                画成图片, 格式由扩展名决定: .png, .svg 或 .pdf\n"
    "  -h, --help            显示本帮助\n"
    "\n"
    "退出码: 0 成功; 1 文件无法读取或输出无法写出; 2 用法错误。\n";

namespace {

// Matches whole words in lower case only; `index` keeps its value when the word is unknown.
bool ParseColour(std::string_view word, int32_t& index) {
    if (word == "black") {
        index = 0;
    } else if (word == "red") {
        index = 1;
    } else if (word == "blue") {
        index = 2;
    } else {
        return false;
    }
    return true;
}

// The first character must be a digit because from_chars would also read a minus sign. Zero passes
// here; RenderProgram::Main applies the image limits, so the other actions are not bound by them.
bool ParseDimension(std::string_view text, int32_t& value) {
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return false;
    }
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for int32_t sets ec, and trailing text such as the "px" of "800px" leaves
    // ptr short of the end; both are refused.
    return ec == std::errc() && ptr == text.data() + text.size();
}

// "800x600" splits at index 3 into "800" and "600". A second 'x' stays in the height's text and
// makes it fail, as does an empty half.
bool ParseSize(std::string_view text, SurfaceSize& size) {
    const auto cross = text.find('x');
    if (cross == std::string_view::npos) {
        return false;
    }
    SurfaceSize parsed;
    if (!ParseDimension(text.substr(0, cross), parsed.width) ||
        !ParseDimension(text.substr(cross + 1), parsed.height)) {
        return false;
    }
    // Assigned only once both halves are good, so a bad height cannot leave a new width behind.
    size = parsed;
    return true;
}

// from_chars also reads "inf" and "nan", which isfinite turns away; ParseView's range test relies
// on this, since a NaN compares false with both limits.
bool ParseNumber(std::string_view text, double& value) {
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && ptr == text.data() + text.size() &&
           std::isfinite(value);
}

// Three numbers with commas between; the factor from 1 to the deepest zoom.
bool ParseView(std::string_view text, RenderOptions::Centre& centre) {
    const auto first = text.find(',');
    // With no first comma this is npos too, so the one test below covers both. For "0.5,0.5,4" the
    // commas are at 3 and 7, and the middle number is the 3 characters from index 4. A third comma
    // would stay in the factor's text and be refused there.
    const auto second = first == std::string_view::npos ? first : text.find(',', first + 1);
    if (second == std::string_view::npos) {
        return false;
    }
    RenderOptions::Centre parsed;
    if (!ParseNumber(text.substr(0, first), parsed.x) ||
        !ParseNumber(text.substr(first + 1, second - first - 1), parsed.y) ||
        !ParseNumber(text.substr(second + 1), parsed.factor) || parsed.factor < 1.0 ||
        parsed.factor > kMaxViewZoom) {
        return false;
    }
    centre = parsed;
    return true;
}

// A negative number parses and is then refused by the range test, because -1 in inputDescriptor
// means that no descriptor was given.
bool ParseDescriptor(std::string_view text, int& fd) {
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), fd);
    return !text.empty() && ec == std::errc() && ptr == text.data() + text.size() && fd >= 0;
}

// Only the text is lowered, and only its ASCII letters, so `suffix` must be given in lower case:
// "OUT.PNG" ends with ".png".
bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) {
        return false;
    }
    text = text.substr(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != suffix[i]) {
            return false;
        }
    }
    return true;
}

// One option `arg`, as `name` with its `value`, into `options`; `actions` counts the actions
// given. Returns what is wrong, or an empty string.
std::string ApplyOption(std::string_view arg, std::string_view name, std::string_view value,
                        RenderOptions& options, int& actions) {
    if (name == "--size") {
        if (!ParseSize(value, options.size)) {
            return "无效的大小 \"" + std::string(value) + "\" (应为 WxH, 例如 1000x1000)";
        }
    } else if (name == "--vertex-color" || name == "--edge-color") {
        int32_t& target =
            name == "--vertex-color" ? options.display.nVertexColor : options.display.nEdgeColor;
        if (!ParseColour(value, target)) {
            return "无效的颜色 \"" + std::string(value) + "\" (应为 black, red 或 blue)";
        }
    } else if (name == "--view") {
        RenderOptions::Centre centre;
        if (!ParseView(value, centre)) {
            return "无效的 --view \"" + std::string(value) +
                   "\" (应为 CX,CY,FACTOR: 两个坐标和 1 到 16777216 之间的倍数, 例如 "
                   "0.5,0.5,4)";
        }
        options.view = centre;
    } else if (name == "--read-from-fd") {
        if (!ParseDescriptor(value, options.inputDescriptor)) {
            return "无效的 --read-from-fd \"" + std::string(value) + "\"";
        }
    } else if (name == "--labels") {
        options.display.bShowLabels = true;
    } else if (name == "--dump") {
        options.action = RenderOptions::Action::Dump;
        // Counted rather than merely stored, so that CheckComplete can tell a second action from
        // the first; the same action given twice is refused as well.
        ++actions;
    } else if (name == "--trace") {
        options.action = RenderOptions::Action::Trace;
        ++actions;
    } else if (name == "--stats") {
        options.action = RenderOptions::Action::Stats;
        ++actions;
    } else if (name == "-o" || name == "--output") {
        if (EndsWithNoCase(value, ".png")) {
            options.format = RenderOptions::ImageFormat::Png;
        } else if (EndsWithNoCase(value, ".svg")) {
            options.format = RenderOptions::ImageFormat::Svg;
        } else if (EndsWithNoCase(value, ".pdf")) {
            options.format = RenderOptions::ImageFormat::Pdf;
        } else {
            return "无法从 \"" + std::string(value) +
                   "\" 的扩展名得知格式 (应为 .png, .svg 或 .pdf)";
        }
        // Copies the characters, so the options do not depend on the argument views.
        options.output = value;
        options.action = RenderOptions::Action::Image;
        ++actions;
    } else {
        return "未知选项 " + std::string(arg);
    }
    return {};
}

// What the whole command line still lacks or has too much of, once every option is read.
std::string CheckComplete(const RenderOptions& options, int actions) {
    // Help needs neither an action nor an input file.
    if (options.help) {
        return {};
    }
    if (actions == 0) {
        return "需要 --dump, --trace, --stats 或 -o 之一";
    }
    if (actions > 1) {
        return "--dump, --trace, --stats 和 -o 只能选一个";
    }
    if (options.input.empty()) {
        return "没有给出图文件";
    }
    return {};
}

} // namespace

std::string RenderOptions::Parse(const std::vector<std::string_view>& args,
                                 RenderOptions& options) {
    bool endOfOptions = false;
    int actions = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // A lone "-" is an input, standard input, and not an option. The empty test must precede
        // front(), which has no character to read in an empty view.
        if (endOfOptions || arg.empty() || arg.front() != '-' || arg == "-") {
            if (!options.input.empty()) {
                return "只能给出一个图文件";
            }
            options.input = arg;
            continue;
        }
        if (arg == "--") {
            endOfOptions = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            // The walk goes on, so a faulty option elsewhere on the line is still reported instead
            // of the help.
            options.help = true;
            continue;
        }
        // --name=value is the same as --name value
        std::string_view name = arg;
        std::string_view value;
        bool hasValue = false;
        // Splits at the first '=', so "--output=a=b.png" names the file "a=b.png". Short options
        // are not split: "-o=a.png" stays one word and ends as an unknown option.
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            hasValue = true;
        }
        const bool takesValue = name == "--size" || name == "--vertex-color" ||
                                name == "--edge-color" || name == "-o" || name == "--output" ||
                                name == "--view" || name == "--read-from-fd";
        // hasValue, not an empty value, decides whether the next word is taken: "--size=" is
        // refused as a bad size instead of swallowing the word after it.
        if (takesValue && !hasValue) {
            if (i + 1 >= args.size()) {
                return std::string(name) + " 缺少参数";
            }
            // The next word is taken whatever it looks like, even with a leading '-', and the
            // increment keeps the loop from reading it again.
            value = args[++i];
        } else if (!takesValue && hasValue) {
            return std::string(name) + " 不带参数";
        }

        if (std::string problem = ApplyOption(arg, name, value, options, actions);
            !problem.empty()) {
            return problem;
        }
    }
    return CheckComplete(options, actions);
}
