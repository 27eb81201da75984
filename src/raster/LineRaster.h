#pragma once

// The pixels of RasterSurface's 1-px lines (see RasterSurface.h for the rules), as a stepping
// that can be drawn whole or one band of rows at a time with the same pixels: a band computes
// its first pixel from the line's true start, never from the band's edge.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace raster {

// Ends beyond this go to QPainter through PainterSurface, which clips them first; within it
// Qt takes the integer points as they are, and so do we.
constexpr int32_t kFastCoordLimit = 1 << 22;

inline bool WithinFastLimit(int32_t v) {
    return v >= -kFastCoordLimit && v <= kFastCoordLimit;
}

// The minor-axis step per major pixel in 16.16, truncated toward zero; |minor| <= major.
// Short lines look their step up instead of dividing.
constexpr int32_t kStepTableMajors = 32;

struct StepTable {
    int32_t steps[kStepTableMajors][2 * kStepTableMajors + 1] = {};
    constexpr StepTable() {
        for (int32_t major = 1; major < kStepTableMajors; ++major) {
            for (int32_t minor = -major; minor <= major; ++minor) {
                steps[major][minor + kStepTableMajors] = minor * 65536 / major;
            }
        }
    }
};

inline constexpr StepTable kSteps;

inline int64_t SlopeStep(int64_t minor, int64_t major) {
    if (major < kStepTableMajors) {
        return kSteps.steps[major][minor + kStepTableMajors]; // major 0 has minor 0: step 0
    }
    if (major <= 32767) {
        return int32_t(minor) * 65536 / int32_t(major); // fits: |minor| <= major
    }
    return minor * 65536 / major;
}

// The 16.16 minor coordinate of the first pixel of a line from integer points: the centre
// sample when the line grows, the near edge when it shrinks (with the square cap's half pixel
// taken back).
inline int64_t FirstMinor(int32_t minorStart, int64_t step) {
    const int64_t start = int64_t(minorStart) * 65536;
    return step >= 0 ? start + step - (step >> 1) : start;
}

// A line as pixels: for every major coordinate m in [first, end), the pixel whose minor
// coordinate is (minor + (m - first) * step) >> 16; x is major unless yMajor.
struct LineSteps {
    int64_t first = 0;
    int64_t end = 0;
    int64_t minor = 0;
    int64_t step = 0;
    bool yMajor = false;

    // The 16.16 minor coordinate at major m.
    int64_t MinorAt(int64_t m) const { return minor + (m - first) * step; }
};

// Calls visit(x, y) for the pixel of every major in [a, b) of `s`, in order.
template <typename Visit>
inline void ForEachPixel(const LineSteps& s, int64_t a, int64_t b, const Visit& visit) {
    const int64_t step = s.step;
    int64_t minor = s.MinorAt(a);
    if (s.yMajor) {
        for (int64_t m = a; m < b; ++m, minor += step) {
            visit(minor >> 16, m);
        }
    } else {
        for (int64_t m = a; m < b; ++m, minor += step) {
            visit(m, minor >> 16);
        }
    }
}

enum class LineKind {
    Nothing, // no pixel of it can fall inside the image
    Steps,   // drawn from its LineSteps
    Painter, // an end beyond kFastCoordLimit: QPainter draws it
};

// Whether the line between integer points is at most two pixels long each way. Its pixels, as
// StepsBetween gives them, are then its two ends and, two steps long, the one between them at
// the lower minor coordinate: the ends' midpoint rounded down. That pixel goes to (mx, my) (an
// end's, for a line one step long).
inline bool ShortLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t& mx, int32_t& my) {
    const int64_t dx = int64_t(x2) - x1;
    const int64_t dy = int64_t(y2) - y1;
    const int64_t adx = dx < 0 ? -dx : dx;
    const int64_t ady = dy < 0 ? -dy : dy;
    if (adx > 2 || ady > 2) {
        return false;
    }
    // Written without branches on the direction, which no predictor guesses.
    const bool two = (adx | ady) >= 2;
    mx = two ? (x1 + x2) >> 1 : x1;
    my = two ? (y1 + y2) >> 1 : y1;
    return true;
}

// The stepping of the line between integer points whose ends are both within one pixel of a
// w x h image (or anywhere, for pixels that the caller clips).
inline LineSteps StepsBetween(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const int64_t dx = int64_t(x2) - x1;
    const int64_t dy = int64_t(y2) - y1;
    const bool yMajor = std::llabs(dx) < std::llabs(dy);
    int32_t majorA = yMajor ? y1 : x1, minorA = yMajor ? x1 : y1;
    int32_t majorB = yMajor ? y2 : x2, minorB = yMajor ? x2 : y2;
    if (majorA > majorB) {
        std::swap(majorA, majorB);
        std::swap(minorA, minorB);
    }
    const int64_t step = SlopeStep(int64_t(minorB) - minorA, int64_t(majorB) - majorA);
    return {majorA, int64_t(majorB) + 1, FirstMinor(minorA, step), step, yMajor};
}

// The line is cut, in doubles, to the image grown by one pixel on every side: the first end
// against the left or right side, then the second, then both against the top or bottom, each
// with the slope worked out anew from the ends as they stand. Its ends are then truncated to
// 1/64 pixel and it is stepped in fixed point from there with the square cap's half pixel at
// both ends. Not ClipSegment's cut: QPainter's pixels come from this order of cuts and roundings.
inline bool StepsClipped(int32_t ix1, int32_t iy1, int32_t ix2, int32_t iy2, int32_t w, int32_t h,
                         LineSteps& out) {
    double x1 = ix1, y1 = iy1, x2 = ix2, y2 = iy2;
    const double xmin = -1.0, ymin = -1.0;
    const double xmax = double(w) + 1.0, ymax = double(h) + 1.0;
    if (x1 < xmin) {
        if (x2 <= xmin) {
            return false;
        }
        y1 += (y2 - y1) / (x2 - x1) * (xmin - x1);
        x1 = xmin;
    } else if (x1 > xmax) {
        if (x2 >= xmax) {
            return false;
        }
        y1 += (y2 - y1) / (x2 - x1) * (xmax - x1);
        x1 = xmax;
    }
    if (x2 < xmin) {
        y2 += (y2 - y1) / (x2 - x1) * (xmin - x2);
        x2 = xmin;
    } else if (x2 > xmax) {
        y2 += (y2 - y1) / (x2 - x1) * (xmax - x2);
        x2 = xmax;
    }
    if (y1 < ymin) {
        if (y2 <= ymin) {
            return false;
        }
        x1 += (x2 - x1) / (y2 - y1) * (ymin - y1);
        y1 = ymin;
    } else if (y1 > ymax) {
        if (y2 >= ymax) {
            return false;
        }
        x1 += (x2 - x1) / (y2 - y1) * (ymax - y1);
        y1 = ymax;
    }
    if (y2 < ymin) {
        x2 += (x2 - x1) / (y2 - y1) * (ymin - y2);
        y2 = ymin;
    } else if (y2 > ymax) {
        x2 += (x2 - x1) / (y2 - y1) * (ymax - y2);
        y2 = ymax;
    }
    // 26.6 fixed point, truncated toward zero.
    int64_t ax = int64_t(x1 * 64.0), ay = int64_t(y1 * 64.0);
    int64_t bx = int64_t(x2 * 64.0), by = int64_t(y2 * 64.0);
    const bool yMajor = std::llabs(bx - ax) < std::llabs(by - ay);
    if (yMajor) {
        std::swap(ax, ay);
        std::swap(bx, by);
    }
    if (ax > bx) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    const int64_t dMajor = bx - ax;
    if (dMajor == 0) {
        return false;
    }
    const int64_t step = (by - ay) * 65536 / dMajor;
    int64_t minor = ay * 1024 - (step >> 1); // 26.6 to 16.16, back half a pixel for the cap
    ax -= 32;
    bx += 32;
    const int64_t first = (ax + 32) >> 6;
    const int64_t end = (bx + 32) >> 6;
    minor += ((first * 64 - ax + (step < 0 ? 0 : 32)) * step) >> 6;
    out = {first, end, minor, step, yMajor};
    return true;
}

// The pixels of the line from (x1, y1) to (x2, y2) in a w x h image, for ends anywhere.
inline LineKind PrepareLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t w, int32_t h,
                            LineSteps& out) {
    // Within one pixel around the image nothing is clipped; pixels outside are dropped.
    const auto wm = uint32_t(w) + 3;
    const auto hm = uint32_t(h) + 3;
    if (uint32_t(x1) + 1 < wm && uint32_t(x2) + 1 < wm && uint32_t(y1) + 1 < hm &&
        uint32_t(y2) + 1 < hm) {
        out = StepsBetween(x1, y1, x2, y2);
        return LineKind::Steps;
    }
    if (WithinFastLimit(x1) && WithinFastLimit(y1) && WithinFastLimit(x2) && WithinFastLimit(y2)) {
        return StepsClipped(x1, y1, x2, y2, w, h, out) ? LineKind::Steps : LineKind::Nothing;
    }
    return LineKind::Painter;
}

// Narrows [first, end) of `s` to the majors in [majorLo, majorHi) whose minor coordinate lies in
// [minorLo, minorHi). The minor coordinate is monotonic along the line.
inline void Restrict(const LineSteps& s, int64_t majorLo, int64_t majorHi, int64_t minorLo,
                     int64_t minorHi, int64_t& a, int64_t& b) {
    a = s.first > majorLo ? s.first : majorLo;
    b = s.end < majorHi ? s.end : majorHi;
    if (a >= b) {
        return;
    }
    const int64_t lo = minorLo * 65536;
    const int64_t hi = minorHi * 65536;
    const int64_t step = s.step;
    const int64_t m0 = s.minor;
    if (step > 0) {
        if (lo - m0 > 0) {
            a = std::max(a, s.first + (lo - m0 + step - 1) / step);
        }
        b = hi - m0 > 0 ? std::min(b, s.first + (hi - m0 + step - 1) / step) : a;
    } else if (step < 0) {
        const int64_t down = -step;
        if (m0 - hi >= 0) {
            a = std::max(a, s.first + (m0 - hi) / down + 1);
        }
        b = m0 - lo >= 0 ? std::min(b, s.first + (m0 - lo) / down + 1) : a;
    } else if (m0 < lo || m0 >= hi) {
        b = a;
    }
}

// The majors [a, b) of `s` whose pixels lie in rows [rowLo, rowHi) and columns [0, w).
inline void Visible(const LineSteps& s, int32_t w, int64_t rowLo, int64_t rowHi, int64_t& a,
                    int64_t& b) {
    if (s.yMajor) {
        Restrict(s, rowLo, rowHi, 0, w, a, b);
    } else {
        Restrict(s, 0, w, rowLo, rowHi, a, b);
    }
}

// Writes the pixels of majors [a, b) of `s`, all of them inside the rows at `bits`.
inline void PlotRange(const LineSteps& s, int64_t a, int64_t b, uint8_t* bits, int64_t stride,
                      uint32_t pixel) {
    ForEachPixel(s, a, b, [bits, stride, pixel](int64_t x, int64_t y) {
        reinterpret_cast<uint32_t*>(bits + y * stride)[x] = pixel;
    });
}

// Writes the pixels of `s` that lie in rows [rowLo, rowHi) and columns [0, w).
inline void PlotSteps(const LineSteps& s, uint8_t* bits, int64_t stride, int32_t w, int32_t rowLo,
                      int32_t rowHi, uint32_t pixel) {
    int64_t a = 0;
    int64_t b = 0;
    Visible(s, w, rowLo, rowHi, a, b);
    PlotRange(s, a, b, bits, stride, pixel);
}

} // namespace raster
