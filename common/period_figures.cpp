/*
 * Turns one state and its choices into the period's figures in closed form, with no solving.
 */
#include "common/period_figures.hpp"

#include <cmath>

namespace growth {

PeriodFigures period_figures(const Model& model, double k, double z, double k_next, double l) {
    const double alpha = model.calibration.alpha;
    PeriodFigures f;
    f.k = k;
    // Without labor the argument l is ignored.
    f.l = model.variant == ModelVariant::WithLabor ? l : 1.0;
    const double labor_factor = model.variant == ModelVariant::WithLabor ? std::pow(f.l, 1.0 - alpha) : 1.0;
    f.y = std::exp(z) * std::pow(k, alpha) * labor_factor;
    // Negative when k_next falls below the depreciated capital: k = 10, delta = 0.1, k_next = 8
    // give -1.
    f.i = k_next - (1.0 - model.calibration.delta) * k;
    f.c = f.y - f.i;
    return f;
}

}  // namespace growth
