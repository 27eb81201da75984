#include "RenderProgram.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "core/AtomicFile.h"
#include "core/GraphDrawing.h"
#include "core/GraphModel.h"
#include "core/GraphStatistics.h"
#include "core/GraphText.h"
#include "core/LayoutReader.h"
#include "core/ThreadPriority.h"
#include "core/TraceSurface.h"
#include "core/WorkerPool.h"
#include "core/ZoomedView.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int32_t kMaxImageSide = 32767;
constexpr int32_t kReleaseBesideFrom = 1 << 16; // vertices

bool WriteDump(const GraphModel& graph, std::FILE* out) {
    const bool written = WriteGraphText(graph, [out](std::string_view piece) {
        return std::fwrite(piece.data(), 1, piece.size(), out) == piece.size();
    });
    return written && std::fflush(out) == 0;
}

bool WriteTrace(const GraphModel& graph, const RenderOptions& options, const DrawControl& control,
                std::FILE* out) {
    TraceSurface surface(options.size, out);
    if (DrawGraph(graph, options.display, surface, control) == DrawStatus::OutOfMemory) {
        throw std::bad_alloc();
    }
    return surface.Finish() && std::fflush(out) == 0;
}

// The graph from the file the options name, standard input for "-", or the descriptor the
// program was handed.
LayoutReadResult ReadInput(const RenderOptions& options, GraphModel& graph) {
    const std::string name = options.InputName();
    if (options.inputDescriptor >= 0) {
        return ReadLayoutDescriptor(options.inputDescriptor, name.c_str(), graph);
    }
    if (options.input == "-") {
        return ReadLayoutDescriptor(STDIN_FILENO, name.c_str(), graph);
    }
    return ReadLayoutFile(options.input.c_str(), graph);
}

// Ends a run whose output is complete. The streams are flushed as exit() would (whose flush
// cannot change the status either); everything still held (the graph, any application with its
// font database, the worker threads) goes with the process: tearing it down would only cost
// time, tens of milliseconds for a large graph, after the work is done. The sanitizer builds
// tear down as usual, so that their checks at exit still see it all.
// False when memory runs short for the count or the output cannot be written.
bool WriteStatistics(const GraphModel& graph, std::FILE* out, bool& noMemory) {
    const std::optional<GraphStatistics> figures =
        ComputeStatistics(graph, WorkerPool::Shared(), nullptr);
    noMemory = !figures;
    if (!figures) {
        return false;
    }
    const std::string text = StatisticsJson(*figures) + "\n";
    return std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
}

[[maybe_unused]] int Finished() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return kExitOk;
#else
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(kExitOk);
#endif
}

int Usage(const std::string& problem) {
    std::fprintf(stderr, "quorimap-render: %s\n\n%s", problem.c_str(), kRenderUsage);
    return kExitUsage;
}

} // namespace

std::string RenderProgram::NoMemoryForImage(const RenderOptions& options) {
    return "内存不足，无法建立宽 " + std::to_string(options.size.width) + "、高 " +
           std::to_string(options.size.height) + " 像素的图片";
}

// Writes the picture through an AtomicFile: the target is replaced only by a whole picture.
// Once the graph is drawn, a large one's blocks go back to the system on `release` while the
// file is flushed to disk, rather than in the process's exit after it.
// Returns an error text or an empty string.
std::string RenderProgram::WriteImage(GraphModel& graph, const RenderOptions& options,
                                      const DrawControl& control, std::jthread& release) {
    AtomicFile file(options.output);
    const std::string problem = Paint(graph, options, control, file);
    if (graph.VertexCount() >= kReleaseBesideFrom) {
        try {
            release = std::jthread([&graph] {
                RunAsAWorker();
                graph.Clear();
            });
        } catch (const std::system_error&) {
            // then the exit releases it
        }
    }
    if (file.Error() != 0 || !problem.empty()) {
        const std::string reason = file.Error() != 0 ? file.ErrorText() : problem;
        file.Cancel();
        return reason;
    }
    if (!file.Commit()) {
        return file.ErrorText();
    }
    return {};
}

// Everything after the command line; may throw std::bad_alloc, which Main turns into a message.
int RenderProgram::Run(const RenderOptions& options) {
    if (options.action == RenderOptions::Action::Image ||
        options.action == RenderOptions::Action::None) {
        BeforeImage(options);
    }
    GraphModel graph;
    const LayoutReadResult result = ReadInput(options, graph);
    if (!result) {
        std::fprintf(stderr, "%s\n", result.Message().c_str());
        return kExitFailed;
    }
    // The window's view of that place at that zoom, for what is drawn.
    DrawControl control;
    if (options.view && (options.action == RenderOptions::Action::Trace ||
                         options.action == RenderOptions::Action::Image)) {
        control.view = ViewCentredOn(graph, options.size, options.view->x, options.view->y,
                                     options.view->factor);
    }

    switch (options.action) {
    case RenderOptions::Action::Dump:
        if (!WriteDump(graph, stdout)) {
            std::fprintf(stderr, "quorimap-render: 无法写出到标准输出\n");
            return kExitFailed;
        }
        return Finished();
    case RenderOptions::Action::Trace:
        if (!WriteTrace(graph, options, control, stdout)) {
            std::fprintf(stderr, "quorimap-render: 无法写出到标准输出\n");
            return kExitFailed;
        }
        return Finished();
    case RenderOptions::Action::Stats: {
        bool noMemory = false;
        if (!WriteStatistics(graph, stdout, noMemory)) {
            if (noMemory) {
                std::fprintf(stderr, "quorimap-render: 内存不足，无法统计 %s\n",
                             options.InputName().c_str());
            } else {
                std::fprintf(stderr, "quorimap-render: 无法写出到标准输出\n");
            }
            return kExitFailed;
        }
        return Finished();
    }
    case RenderOptions::Action::Image:
    case RenderOptions::Action::None:
        break;
    }

    // Joined before the graph goes, unless the process ends first.
    std::jthread release;
    if (const std::string problem = WriteImage(graph, options, control, release);
        !problem.empty()) {
        std::fprintf(stderr, "quorimap-render: 无法写出 %s：%s\n", options.output.c_str(),
                     problem.c_str());
        return kExitFailed;
    }
    return Finished();
}

int RenderProgram::Main(int argc, char** argv) {
    m_argv = argv;
    std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    RenderOptions options;
    if (const std::string problem = RenderOptions::Parse(args, options); !problem.empty()) {
        return Usage(problem);
    }
    // The threads of the heavy work run below this one, as the viewer's do below its window, so
    // that a render beside a running viewer leaves the window its share of the processors.
    PutWorkersBelowTheWindow();
    if (options.help) {
        std::fputs(kRenderUsage, stdout);
        return std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
    }
    if (options.action == RenderOptions::Action::Image &&
        (options.size.width < 1 || options.size.height < 1 || options.size.width > kMaxImageSide ||
         options.size.height > kMaxImageSide)) {
        return Usage("图片的宽和高应在 1 到 " + std::to_string(kMaxImageSide) + " 之间");
    }
    // The graph is read already when memory runs short: whatever asked for it (a position
    // table, the picture, an exporter's buffer) has been unwound, a partial output removed.
    try {
        return Run(options);
    } catch (const std::bad_alloc&) {
        const std::string& target = options.action == RenderOptions::Action::Image
                                        ? options.output
                                        : std::string("标准输出");
        std::fprintf(stderr, "quorimap-render: 内存不足，无法画出 %s 到 %s\n",
                     options.InputName().c_str(), target.c_str());
        return kExitFailed;
    }
}
