// Output, consumption, investment, capital and hours of one period, from the
// state and the choices of a solution: y = exp(z) k^alpha l^(1-alpha) (l = 1
// without labor), investment the capital kept beyond depreciation, i = k' -
// (1-delta) k, and consumption what is left of output, c = y - i, so that y =
// c + i holds in every period, on the grid and between its points alike.
#pragma once

#include <array>
#include <cstddef>

#include "common/model.hpp"

namespace growth {

struct PeriodFigures {
    double y = 0.0;
    double c = 0.0;
    double i = 0.0;
    double k = 0.0;
    double l = 1.0;
};

// The variables the analyses report, in this order; the last only with labor.
inline constexpr std::array<const char*, 5> period_variable_names = {"y", "c", "i", "k", "l"};
inline std::size_t period_variables(const Model& model) {
    return model.variant == ModelVariant::WithLabor ? 5 : 4;
}

inline double period_value(const PeriodFigures& f, std::size_t v) {
    const double values[] = {f.y, f.c, f.i, f.k, f.l};
    return values[v];
}

PeriodFigures period_figures(const Model& model, double k, double z, double k_next, double l);

}  // namespace growth
