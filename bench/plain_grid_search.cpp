// The anchor of vfi_nolabor's timings: value-function iteration of the growth
// model with log utility and full depreciation by grid search alone, each
// capital point's search starting at the previous point's choice in the same
// shock state and stopping at the first fall, no refinement; the algorithm of
// the public benchmarks of value iteration across programming languages. The
// same chain and grid as vfi_nolabor with the same keys (build_model).
//
// Usage: plain_grid_search [nk [nz [sigma]]] (defaults: the benchmarks' 17820,
// 5 and 0.0021857492994394397; rho 0.95, width 3, alpha 1/3, beta 0.95, the
// grid over k_ss (1 -+ 0.5), tolerance 1e-7). Prints the sweeps, the seconds of
// the iteration, the nanoseconds per point and sweep, and the largest relative
// error of the capital policy against the closed form alpha beta e^z k^alpha.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/model.hpp"

int main(int argc, char** argv) {
    growth::Calibration c = growth::calibration;
    c.nk = argc > 1 ? std::atoi(argv[1]) : 17820;
    c.nz = argc > 2 ? std::atoi(argv[2]) : 5;
    c.sigma = argc > 3 ? std::atof(argv[3]) : 0.0021857492994394397;
    c.tau = 1.0, c.delta = 1.0, c.alpha = 0.3333333333333333, c.beta = 0.95, c.rho = 0.95;
    c.tauchen_width = 3.0, c.grid_coverage = 0.5, c.tolerance = 1e-7;
    const growth::Model m = growth::build_model(c, growth::ModelVariant::NoLabor);
    const std::int32_t nk = c.nk, nz = c.nz;
    const std::vector<double>& k = m.grid.points;

    std::vector<double> output(static_cast<std::size_t>(nk) * nz);  // (i, j) at j * nk + i
    for (std::int32_t j = 0; j < nz; ++j)
        for (std::int32_t i = 0; i < nk; ++i) output[j * nk + i] = std::exp(m.chain.z[j]) * std::pow(k[i], c.alpha);
    std::vector<double> value(output.size(), 0.0), next(output.size()), expected(output.size());
    std::vector<std::int32_t> choice(output.size());

    const auto begin = std::chrono::steady_clock::now();
    std::int32_t sweeps = 0;
    for (double distance = HUGE_VAL; distance >= c.tolerance;) {
        for (std::int32_t j = 0; j < nz; ++j)
            for (std::int32_t l = 0; l < nk; ++l) {
                double sum = 0.0;
                for (std::int32_t s = 0; s < nz; ++s) sum += m.chain.transition(j + 1, s + 1) * value[s * nk + l];
                expected[j * nk + l] = sum;
            }
        for (std::int32_t j = 0; j < nz; ++j) {
            std::int32_t start = 0;  // the choice is monotone in capital
            for (std::int32_t i = 0; i < nk; ++i) {
                double best = -HUGE_VAL;
                std::int32_t best_l = start;
                for (std::int32_t l = start; l < nk; ++l) {
                    const double consumption = output[j * nk + i] - k[l];
                    if (!(consumption > 0.0)) break;
                    const double v = (1.0 - c.beta) * std::log(consumption) + c.beta * expected[j * nk + l];
                    if (!(v > best)) break;  // the first fall ends the search
                    best = v;
                    best_l = l;
                }
                next[j * nk + i] = best;
                choice[j * nk + i] = start = best_l;
            }
        }
        distance = 0.0;
        for (std::size_t e = 0; e < value.size(); ++e) distance = std::max(distance, std::fabs(next[e] - value[e]));
        value.swap(next);
        ++sweeps;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();

    double worst = 0.0;
    for (std::int32_t j = 0; j < nz; ++j)
        for (std::int32_t i = 0; i < nk; ++i) {
            const double exact = c.alpha * c.beta * output[j * nk + i];
            worst = std::max(worst, std::fabs(k[choice[j * nk + i]] - exact) / exact);
        }
    std::printf("plain_grid_search nk %d nz %d: %d sweeps, %.4f s, %.2f ns per point and sweep, "
                "largest relative error of k' %.3e\n",
                nk, nz, sweeps, seconds, seconds * 1e9 / (double(nk) * nz * sweeps), worst);
    return 0;
}
