#pragma once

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
    std::string output; // -o
    std::string input;  // FILE.layout
    bool help = false;

    // Fills `options` from the arguments after the program name. Returns an empty string on
    // success, otherwise what is wrong (for the usage message).
    static std::string Parse(const std::vector<std::string_view>& args, RenderOptions& options);
};

extern const char* const kRenderUsage;
