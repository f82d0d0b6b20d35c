// The models the stage tests run on: each test builds the model it means,
// from the baseline calibration or one of its own, on the model's grid or on
// capital points it names (with_grid).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "common/model.hpp"
#include "common/solver_settings.hpp"

namespace growth::testing {

// The baseline calibration's model, built once.
inline const Model& baseline_model(ModelVariant variant) {
    static const Model nolabor = build_model(calibration, ModelVariant::NoLabor);
    static const Model labor = build_model(calibration, ModelVariant::WithLabor);
    return variant == ModelVariant::WithLabor ? labor : nolabor;
}

// The model of calibration `c` (the baseline by default) on a grid of nk points.
inline Model model_with_nk(ModelVariant variant, std::int32_t nk, Calibration c = calibration) {
    c.nk = nk;
    return build_model(c, variant);
}

// `model` with its grid's points replaced by `points` (and nk by their
// number); the grid's recorded step stays as it was.
inline Model with_grid(Model model, std::vector<double> points) {
    model.calibration.nk = static_cast<std::int32_t>(points.size());
    model.grid.points = std::move(points);
    return model;
}

// `model` with its shock states and transition replaced (and nz by their
// number); the transition's cumulative sums follow, each row's added in order.
inline Model with_shocks(Model model, std::vector<double> z, Matrix transition) {
    model.calibration.nz = static_cast<std::int32_t>(z.size());
    model.chain.z = std::move(z);
    model.chain.transition = std::move(transition);
    model.chain.transition_cdf = model.chain.transition;
    for (std::int32_t j = 1; j <= model.chain.transition.nz; ++j)
        for (std::int32_t m = 2; m <= model.chain.transition.nz; ++m)
            model.chain.transition_cdf(j, m) = model.chain.transition_cdf(j, m - 1) + model.chain.transition(j, m);
    return model;
}

}  // namespace growth::testing
