#pragma once

namespace growth {

// Standard normal distribution function, 0.5*erfc(-x/sqrt(2)).
double Phi(double x);

}  // namespace growth
