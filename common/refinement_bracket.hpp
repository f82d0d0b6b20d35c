// The bracket search that refines a grid choice of next-period capital between
// grid points, shared by both models: trial points at 0.6 of the bracket, the
// best point kept, the bracket narrowed around it.
#pragma once

#include <cmath>

namespace growth {

struct RefinementBracket {
    double a;    // lower end
    double b;    // upper end
    double p;    // best point evaluated so far
    double v_p;  // its value
};

// One step after evaluating trial point x with value v. Equal values never
// replace the best (nor does a value that is not comparable); a trial point
// that is not below p closes the bracket from above.
inline void narrow_bracket(RefinementBracket& r, double x, double v) {
    if (v > r.v_p) {
        if (x < r.p)
            r.b = r.p;
        else
            r.a = r.p;
        r.p = x;
        r.v_p = v;
    } else {
        if (x < r.p)
            r.a = x;
        else
            r.b = x;
    }
}

// Whether the search goes on to evaluate trial point x. It ends once the
// bracket is narrower than the tolerance; it also ends when the bracket or the
// trial point is not finite, or the trial point falls on an end of the bracket,
// since the bracket would then never narrow below the tolerance (only
// non-finite inputs get there).
inline bool bracket_search_continues(double a, double b, double x, double width_tolerance) {
    const double width = std::fabs(b - a);
    if (width < width_tolerance) return false;
    return std::isfinite(width) && std::isfinite(x) && x != a && x != b;
}

}  // namespace growth
