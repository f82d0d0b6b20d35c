// What current capital k yields in state z when labor is fixed at one: output
// plus undepreciated capital, the budget every solver of this model spends.
#pragma once

#include <cmath>

#include "common/model.hpp"
#include "common/real_power.hpp"

namespace growth {

// exp(z)*k^alpha + (1-delta)*k, k^alpha a real power, summed left to right.
inline double resources_nolabor(const Model& model, double k, double z) {
    return std::exp(z) * real_power(k, model.calibration.alpha) + model.derived.one_minus_delta * k;
}

}  // namespace growth
