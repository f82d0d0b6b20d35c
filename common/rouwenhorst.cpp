#include "common/rouwenhorst.hpp"

#include <cmath>

#include "common/shock_chain.hpp"

namespace growth {

std::vector<double> binomial_probabilities(std::int32_t m, double p) {
    std::vector<double> pmf(static_cast<std::size_t>(m) + 1, 0.0);
    if (p <= 0.0 || p >= 1.0) {
        pmf[p <= 0.0 ? 0 : static_cast<std::size_t>(m)] = 1.0;
        return pmf;
    }
    // From the mode outwards by the ratio of neighbouring terms: (m-k)/(k+1) p/(1-p)
    // upwards, its inverse downwards. Started at 1 and normalised at the end,
    // the terms near the mode never underflow, however large m is.
    auto mode = static_cast<std::int32_t>(std::floor((static_cast<double>(m) + 1.0) * p));
    if (mode > m) mode = m;
    const double odds = p / (1.0 - p);
    pmf[static_cast<std::size_t>(mode)] = 1.0;
    for (std::int32_t k = mode; k < m; ++k)
        pmf[static_cast<std::size_t>(k) + 1] =
            pmf[static_cast<std::size_t>(k)] * (static_cast<double>(m - k) / static_cast<double>(k + 1)) * odds;
    for (std::int32_t k = mode; k > 0; --k)
        pmf[static_cast<std::size_t>(k) - 1] =
            pmf[static_cast<std::size_t>(k)] * (static_cast<double>(k) / static_cast<double>(m - k + 1)) / odds;
    double sum = 0.0;
    for (const double v : pmf) sum += v;
    for (double& v : pmf) v /= sum;
    return pmf;
}

namespace {

// The first and one past the last entry that is not 0.
struct Support {
    std::int32_t first = 0;
    std::int32_t end = 0;
};

Support support_of(const std::vector<double>& pmf) {
    Support s{0, static_cast<std::int32_t>(pmf.size())};
    while (s.first < s.end && pmf[static_cast<std::size_t>(s.first)] == 0.0) ++s.first;
    while (s.end > s.first && pmf[static_cast<std::size_t>(s.end) - 1] == 0.0) --s.end;
    return s;
}

}  // namespace

void compute_rouwenhorst_chain(std::vector<double>& z, Matrix& transition, Matrix& transition_cdf, double rho,
                               double sigma, std::int32_t n) {
    const double sigma_z = sigma / std::sqrt(1.0 - rho * rho);
    const double psi = std::sqrt(static_cast<double>(n - 1)) * sigma_z;
    z[n - 1] = psi;
    z[0] = -psi;
    for (std::int32_t i = 2; i <= n - 1; ++i)
        z[i - 1] = (static_cast<double>(i - 1) * (z[n - 1] - z[0])) / static_cast<double>(n - 1) + z[0];

    // State j (counted from 0) is j of n-1 binary components "up". Each up
    // component stays up with probability p, each down one turns up with
    // probability 1-p, so the next count is the sum of two binomials: the row
    // is the convolution of Bin(j, p) and Bin(n-1-j, 1-p) (Kopecky and Suen's
    // closed form of the recursion P_n from P_(n-1)). Zero tails are skipped:
    // they add nothing to any sum.
    const double p = (1.0 + rho) / 2.0;
    for (std::int32_t j = 0; j < n; ++j) {
        const std::vector<double> stay = binomial_probabilities(j, p);
        const std::vector<double> turn = binomial_probabilities(n - 1 - j, 1.0 - p);
        const Support a = support_of(stay);
        const Support b = support_of(turn);
        for (std::int32_t m = 1; m <= n; ++m) transition(j + 1, m) = 0.0;
        for (std::int32_t u = a.first; u < a.end; ++u)
            for (std::int32_t v = b.first; v < b.end; ++v)
                transition(j + 1, u + v + 1) += stay[static_cast<std::size_t>(u)] * turn[static_cast<std::size_t>(v)];
    }

    cumulate_rows(transition, transition_cdf);
}

}  // namespace growth
