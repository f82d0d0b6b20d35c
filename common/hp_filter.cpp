#include "common/hp_filter.hpp"

namespace growth {

HpFactors hp_factors(std::size_t n, double lambda) {
    HpFactors f;
    f.length = n;
    if (n < 3) return f;
    // The three diagonals of I + lambda K'K, from the rows (1, -2, 1) of K.
    std::vector<double> main(n, 0.0), off1(n - 1, 0.0), off2(n - 2, 0.0);
    for (std::size_t r = 0; r + 2 < n; ++r) {
        main[r] += 1.0;
        main[r + 1] += 4.0;
        main[r + 2] += 1.0;
        off1[r] += -2.0;
        off1[r + 1] += -2.0;
        off2[r] += 1.0;
    }
    f.d.assign(n, 0.0);
    f.first.assign(n - 1, 0.0);
    f.second.assign(n - 2, 0.0);
    // A = L D L' with L unit lower triangular: A(t,t) = D_t + L(t,t-1)^2 D_(t-1)
    // + L(t,t-2)^2 D_(t-2); A(t+1,t) = L(t+1,t) D_t + L(t+1,t-1) L(t,t-1) D_(t-1);
    // A(t+2,t) = L(t+2,t) D_t. No pivoting: A is positive definite.
    for (std::size_t t = 0; t < n; ++t) {
        double d = 1.0 + lambda * main[t];
        if (t >= 1) d -= f.first[t - 1] * f.first[t - 1] * f.d[t - 1];
        if (t >= 2) d -= f.second[t - 2] * f.second[t - 2] * f.d[t - 2];
        f.d[t] = d;
        if (t + 1 < n) {
            double a = lambda * off1[t];
            if (t >= 1) a -= f.second[t - 1] * f.first[t - 1] * f.d[t - 1];
            f.first[t] = a / d;
        }
        if (t + 2 < n) f.second[t] = lambda * off2[t] / d;
    }
    return f;
}

std::vector<double> hp_cycle(const HpFactors& f, std::span<const double> x) {
    const std::size_t n = x.size();
    std::vector<double> cycle(n, 0.0);
    if (n < 3) return cycle;
    // L w = x, then D L' tau = w.
    std::vector<double> tau(x.begin(), x.end());
    for (std::size_t t = 1; t < n; ++t) {
        tau[t] -= f.first[t - 1] * tau[t - 1];
        if (t >= 2) tau[t] -= f.second[t - 2] * tau[t - 2];
    }
    for (std::size_t t = 0; t < n; ++t) tau[t] /= f.d[t];
    for (std::size_t t = n - 1; t-- > 0;) {
        tau[t] -= f.first[t] * tau[t + 1];
        if (t + 2 < n) tau[t] -= f.second[t] * tau[t + 2];
    }
    for (std::size_t t = 0; t < n; ++t) cycle[t] = x[t] - tau[t];
    return cycle;
}

}  // namespace growth
