#pragma once

#include <cstdint>
#include <string_view>

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A solid pen, one surface unit wide.
struct Pen {
    Rgb color;
    bool isDefault = true; // the surface's own pen, current before any drawing selected one
    friend bool operator==(const Pen&, const Pen&) = default;
};

struct SurfaceSize {
    int32_t width = 0;
    int32_t height = 0;
};

// What the graph drawing needs of a device: integer coordinates, x right, y down, origin at
// the top-left of the fitting rectangle. Surfaces that batch work must have drawn everything
// by the time RestorePen returns or the surface is destroyed.
class DrawSurface {
public:
    virtual ~DrawSurface() = default;

    // The fitting rectangle: the client area (or the printable area of a page).
    virtual SurfaceSize ClientSize() const = 0;

    // Makes `pen` current for outlines and lines; returns the pen that was current before.
    virtual Pen SelectPen(const Pen& pen) = 0;
    // Reselects a pen that SelectPen returned.
    virtual void RestorePen(const Pen& previous) = 0;

    // An ellipse inscribed in the box between the corners, outlined in the current pen and
    // filled with the surface's brush.
    virtual void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
    // Text with its top-left corner at (x, y), in the surface's font.
    virtual void TextOut(int32_t x, int32_t y, std::string_view text) = 0;
    virtual void MoveTo(int32_t x, int32_t y) = 0;
    // A line in the current pen from the current point to (x, y), which becomes current.
    virtual void LineTo(int32_t x, int32_t y) = 0;
};
