#pragma once

#include <algorithm>

// The part of the segment from (x1, y1) along (dx, dy) that lies in the rectangle
// [xlo, xhi] x [ylo, yhi], as the parameters t0 <= t1 of its ends (0 and 1 are the segment's
// own ends, and stay exactly 0 and 1 where an end lies inside); false when nothing of it does.
// Cut against the four sides in turn, in doubles.
inline bool ClipSegment(double x1, double y1, double dx, double dy, double xlo, double ylo,
                        double xhi, double yhi, double& t0, double& t1) {
    t0 = 0.0;
    t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - xlo, xhi - x1, y1 - ylo, yhi - y1};
    for (int e = 0; e < 4; ++e) {
        if (p[e] == 0.0) {
            if (q[e] < 0.0) {
                return false;
            }
            continue;
        }
        const double t = q[e] / p[e];
        if (p[e] < 0.0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
        if (t0 > t1) {
            return false;
        }
    }
    return true;
}
