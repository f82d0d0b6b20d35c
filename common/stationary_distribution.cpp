#include "common/stationary_distribution.hpp"

#include <cmath>
#include <cstdio>

#include "common/avx2_clones.hpp"
#include "common/double_lanes.hpp"
#include "common/solver_error.hpp"

namespace growth {

namespace {

// The history of the acceleration: the differences of the last steps'
// residuals (df), in a ring of anderson_memory slots, the inner products of
// those differences, and the last anderson_memory + 1 images of the step, in a
// ring of their own: the differences of the images (dg) are taken where they
// are used, by the same subtraction, which reads one vector fewer a step than
// storing them did. (Kept in single precision they
// would halve the memory each step reads and writes, but the combinations'
// coefficients grow large where the history is nearly dependent, and their
// rounding then undoes the acceleration: three times the steps.)
struct History {
    std::size_t size = 0;
    std::vector<std::vector<double>> df, images;
    int count = 0;   // slots in use
    int newest = -1;
    int newest_image = 0;
    double gram[anderson_memory][anderson_memory] = {};  // by slot

    explicit History(std::size_t n)
        : size(n), df(anderson_memory, std::vector<double>(n)), images(anderson_memory + 1, std::vector<double>(n)) {}
    int slot(int age) const { return (newest - age + anderson_memory) % anderson_memory; }  // age 0: newest
    // The image of age `age` (0: the newest), and the slot of the next one,
    // which becomes the newest (the oldest, no longer needed, is overwritten).
    std::vector<double>& image(int age) {
        return images[static_cast<std::size_t>((newest_image - age + anderson_memory + 1) % (anderson_memory + 1))];
    }
    const std::vector<double>& image(int age) const {
        return images[static_cast<std::size_t>((newest_image - age + anderson_memory + 1) % (anderson_memory + 1))];
    }
    std::vector<double>& next_image() {
        newest_image = (newest_image + 1) % (anderson_memory + 1);
        return image(0);
    }
    void clear() {
        count = 0;
        newest = -1;
    }
};

// One pass after a step: f = g - x and its sum of magnitudes, returned.
// Unless `first`, the new difference df = f - f_before goes into the next
// slot, which becomes the newest, and for the slots by age (0 the new one)
// gram_row[a] = df[a] . df and rhs[a] = df[a] . f.
SOLVER_AVX2_CLONES double residual_pass(History& h, const double* x, const double* g, const double* f_before,
                                        double* f, bool first, double* gram_row, double* rhs) {
    const std::size_t n = h.size;
    Double4 sum4 = {};
    std::size_t q = 0;
    if (first) {
        for (; q + 4 <= n; q += 4) {
            const Double4 f4 = load4(g + q) - load4(x + q);
            sum4 += f4 < 0.0 ? -f4 : f4;
            store4(f + q, f4);
        }
        double sum = lanes_sum(sum4);
        for (; q < n; ++q) {
            f[q] = g[q] - x[q];
            sum += std::fabs(f[q]);
        }
        return sum;
    }
    h.newest = (h.newest + 1) % anderson_memory;
    if (h.count < anderson_memory) ++h.count;
    double* df = h.df[static_cast<std::size_t>(h.newest)].data();
    const double* older[anderson_memory] = {};
    for (int a = 1; a < h.count; ++a) older[a] = h.df[static_cast<std::size_t>(h.slot(a))].data();
    Double4 row4[anderson_memory] = {}, rhs4[anderson_memory] = {};
    for (; q + 4 <= n; q += 4) {
        const Double4 g4 = load4(g + q);
        const Double4 f4 = g4 - load4(x + q);
        sum4 += f4 < 0.0 ? -f4 : f4;
        store4(f + q, f4);
        const Double4 df4 = f4 - load4(f_before + q);
        store4(df + q, df4);
        row4[0] += df4 * df4;
        rhs4[0] += df4 * f4;
        for (int a = 1; a < h.count; ++a) {
            const Double4 other = load4(older[a] + q);
            row4[a] += other * df4;
            rhs4[a] += other * f4;
        }
    }
    double sum = lanes_sum(sum4);
    double row[anderson_memory], right[anderson_memory];
    for (int a = 0; a < h.count; ++a) {
        row[a] = lanes_sum(row4[a]);
        right[a] = lanes_sum(rhs4[a]);
    }
    for (; q < n; ++q) {
        f[q] = g[q] - x[q];
        sum += std::fabs(f[q]);
        df[q] = f[q] - f_before[q];
        const double d = df[q];
        row[0] += d * d;
        right[0] += d * f[q];
        for (int a = 1; a < h.count; ++a) {
            row[a] += older[a][q] * d;
            right[a] += older[a][q] * f[q];
        }
    }
    for (int a = 0; a < h.count; ++a) {
        gram_row[a] = row[a];
        rhs[a] = right[a];
    }
    return sum;
}

// x = g - sum over slots of gamma[a] dg[a], g the newest image and dg[a] the
// image of age a less the one of age a + 1, its negative entries set to 0;
// returns the sum of x.
SOLVER_AVX2_CLONES double combine(const History& h, const double* gamma, double* x) {
    const std::size_t n = h.size;
    const double* by_age[anderson_memory + 1];
    for (int a = 0; a <= h.count; ++a) by_age[a] = h.image(a).data();
    const double* g = by_age[0];
    Double4 sum4 = {};
    std::size_t q = 0;
    for (; q + 4 <= n; q += 4) {
        Double4 v = load4(g + q);
        for (int a = 0; a < h.count; ++a) v -= gamma[a] * (load4(by_age[a] + q) - load4(by_age[a + 1] + q));
        v = v > 0.0 ? v : Double4{};
        store4(x + q, v);
        sum4 += v;
    }
    double sum = lanes_sum(sum4);
    for (; q < n; ++q) {
        double v = g[q];
        for (int a = 0; a < h.count; ++a) v -= gamma[a] * (by_age[a][q] - by_age[a + 1][q]);
        v = v > 0.0 ? v : 0.0;
        x[q] = v;
        sum += v;
    }
    return sum;
}

// Solves the n x n system (gram + ridge) gamma = rhs by Cholesky's method;
// false when a pivot is not positive (the history is nearly dependent).
bool solve_normal_equations(const double gram_in[anderson_memory][anderson_memory], const double* rhs, double* gamma,
                            int n) {
    double l[anderson_memory][anderson_memory] = {};
    double largest = 0.0;
    for (int i = 0; i < n; ++i) largest = std::fmax(largest, gram_in[i][i]);
    if (!(largest > 0.0)) return false;
    for (int j = 0; j < n; ++j) {
        double d = gram_in[j][j] + 1e-12 * largest;
        for (int k = 0; k < j; ++k) d -= l[j][k] * l[j][k];
        if (!(d > 0.0)) return false;
        l[j][j] = std::sqrt(d);
        for (int i = j + 1; i < n; ++i) {
            double s = gram_in[i][j];
            for (int k = 0; k < j; ++k) s -= l[i][k] * l[j][k];
            l[i][j] = s / l[j][j];
        }
    }
    for (int i = 0; i < n; ++i) {
        double s = rhs[i];
        for (int k = 0; k < i; ++k) s -= l[i][k] * gamma[k];
        gamma[i] = s / l[i][i];
    }
    for (int i = n; i-- > 0;) {
        double s = gamma[i];
        for (int k = i + 1; k < n; ++k) s -= l[k][i] * gamma[k];
        gamma[i] = s / l[i][i];
    }
    return true;
}

double absolute_difference_sum(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0.0;
    for (std::size_t q = 0; q < a.size(); ++q) sum += std::fabs(a[q] - b[q]);
    return sum;
}

// The iterate's share of mass, lost to rounding or gained where a
// combination's negative entries were cut, set back to 1.
void scale_to_one(std::vector<double>& x) {
    double sum = 0.0;
    for (const double v : x) sum += v;
    if (sum > 0.0 && std::isfinite(sum))
        for (double& v : x) v /= sum;
}

}  // namespace

StationarySearch iterate_stationary_distribution(std::vector<double>& x, const DistributionStep& step,
                                                 double tolerance, std::int64_t max_iterations) {
    StationarySearch search;
    std::vector<double> g(x.size());
    while (search.iterations < max_iterations) {
        step(x, g);
        search.residual = absolute_difference_sum(g, x);
        ++search.iterations;
        x.swap(g);
        if (!std::isfinite(search.residual)) return search;
        if (search.residual <= tolerance) {
            search.converged = true;
            return search;
        }
    }
    return search;
}

StationarySearch find_stationary_distribution(std::vector<double>& x, const DistributionStep& step, double tolerance,
                                              std::int64_t max_iterations) {
    StationarySearch search;
    const std::size_t n = x.size();
    // The residual of this iterate and of the one before: swapped, not
    // copied, from one step to the next. The images are the history's.
    std::vector<double> f(n), f_before(n);
    History history(n);
    bool first = true;
    while (search.iterations < max_iterations) {
        std::vector<double>& g = history.next_image();
        step(x, g);
        ++search.iterations;
        double row[anderson_memory], rhs[anderson_memory], gamma[anderson_memory];
        search.residual =
            residual_pass(history, x.data(), g.data(), f_before.data(), f.data(), first, row, rhs);
        if (!std::isfinite(search.residual) || search.residual <= tolerance) {
            search.converged = std::isfinite(search.residual);
            x.swap(g);
            scale_to_one(x);
            return search;
        }
        // x = g - dG gamma, gamma the least-squares fit of f by dF, its
        // negative entries cut and its sum set back to 1. (Left at what the
        // cuts make it, the sum drifts from step to step, and the differences
        // of the images then carry a part of the distribution itself that no
        // difference of the residuals matches: the search takes four times
        // the steps.)
        bool combined = false;
        if (!first) {
            for (int a = 0; a < history.count; ++a) {
                history.gram[history.slot(a)][history.newest] = row[a];
                history.gram[history.newest][history.slot(a)] = row[a];
            }
            // The system by age: entry (a, b) of the slots of ages a and b.
            double by_age[anderson_memory][anderson_memory];
            for (int a = 0; a < history.count; ++a)
                for (int b = 0; b < history.count; ++b) by_age[a][b] = history.gram[history.slot(a)][history.slot(b)];
            if (solve_normal_equations(by_age, rhs, gamma, history.count)) {
                const double sum = combine(history, gamma, x.data());
                combined = sum > 0.0 && std::isfinite(sum);
                if (combined) {
                    const double scale = 1.0 / sum;
                    for (double& v : x) v *= scale;
                }
            }
        }
        // A history too nearly dependent to fit, or a combination that leaves
        // no distribution, starts afresh from the plain step.
        if (!combined) {
            history.clear();
            x = g;
        }
        first = false;
        f.swap(f_before);
    }
    x.swap(history.image(0));
    scale_to_one(x);
    return search;
}

void require_converged(const StationarySearch& search, const std::string& loop, double tolerance) {
    if (search.converged) return;
    char figures[160];
    std::snprintf(figures, sizeof figures, "last residual %.17g, tolerance %.17g", search.residual, tolerance);
    if (!std::isfinite(search.residual))
        throw SolverDiverged(loop + ": the residual is not a number after " + std::to_string(search.iterations) +
                             " steps (a policy or a probability that is not a number)");
    throw NotConverged(loop + " stopped without converging after " + std::to_string(search.iterations) +
                           " steps (its cap): " + figures,
                       loop, search.iterations, search.residual, tolerance);
}

}  // namespace growth
