// The budget of the model without labor against values worked out in 40-digit
// arithmetic (mpmath) on the widened parameters: every solver of the model and
// its literal form spend it, so a slip there passes every fast-against-literal
// comparison.
#include "nolabor/resources_nolabor.hpp"

#include <gtest/gtest.h>

#include "tests/support/test_model.hpp"

namespace growth {
namespace {

const Model& model = testing::baseline_model(ModelVariant::NoLabor);

TEST(ResourcesNolabor, OutputPlusUndepreciatedCapital) {
    const Model& model = testing::baseline_model(ModelVariant::NoLabor);
    const struct {
        double k, z, resources;
    } cases[] = {
        {74.51877816611028, 0.0, 78.667479531450516917},
        {55.88908362458271, -0.067, 59.469211555834643611},
        {93.14847270763785, 0.067, 97.880711658550187254},
    };
    for (const auto& c : cases) EXPECT_NEAR(resources_nolabor(model, c.k, c.z), c.resources, 1e-15 * c.resources) << c.k;
}

}  // namespace
}  // namespace growth
