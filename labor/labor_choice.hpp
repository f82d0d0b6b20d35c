// Labor from the intratemporal first-order condition, by Newton's method.
#pragma once

namespace growth {

// Labor for next-period capital k_next, current capital k and log productivity z.
double solve_labor(double k_next, double k, double z);

}  // namespace growth
