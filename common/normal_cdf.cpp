/*
 * Computes the normal distribution through erfc, which avoids cancellation for very negative x.
 */
#include "common/normal_cdf.hpp"

#include <cmath>

namespace growth {

double Phi(double x) { return 0.5 * std::erfc(-x * 0.7071067811865476); }

}  // namespace growth
