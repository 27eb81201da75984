#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/DrawSurface.h"
#include "core/GraphDrawing.h"

// The command line of quorimap-render, parsed.
struct RenderOptions {
    enum class Action { None, Dump, Trace, Stats, Image };
    enum class ImageFormat { Png, Svg, Pdf };

    SurfaceSize size{1000, 1000};
    DisplayOptions display;
    Action action = Action::None;
    ImageFormat format = ImageFormat::Png;
    // --view CX,CY,FACTOR: zoomed by `factor` about the model point (x, y) at the centre.
    struct Centre {
        double x = 0.0;
        double y = 0.0;
        double factor = 1.0;
    };
    std::optional<Centre> view;
    std::string output; // -o
    std::string input;  // FILE.layout, or "-" for standard input
    // Where the input's bytes are read from instead of opening `input`, which still names it:
    // how quorimap-render hands the graph it read to its painter.
    int inputDescriptor = -1;
    bool help = false;

    // The input as messages name it.
    std::string InputName() const { return input == "-" ? "标准输入" : input; }

    // Fills `options` from the arguments after the program name. Returns an empty string on
    // success, otherwise what is wrong (for the usage message).
    static std::string Parse(const std::vector<std::string_view>& args, RenderOptions& options);
};

extern const char* const kRenderUsage;
