// The models the stage tests run on: built from the baseline calibration, once.
#pragma once

#include "common/model.hpp"

namespace growth::testing {

inline const Model& baseline_model(ModelVariant variant) {
    static const Model nolabor = build_model(calibration, ModelVariant::NoLabor);
    static const Model labor = build_model(calibration, ModelVariant::WithLabor);
    return variant == ModelVariant::WithLabor ? labor : nolabor;
}

}  // namespace growth::testing
