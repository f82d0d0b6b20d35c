/*
 * Spreads log productivity over n evenly spaced states, turns normal probabilities of the
 * intervals around them into transition rows, and writes a finished chain as text. The arrays must
 * be sized beforehand, as make_shock_chain does, because the computations store by index and never
 * resize. Matrices are indexed from 1 and z from 0, so state j has the value z[j - 1].
 */
#include "common/shock_chain.hpp"

#include <cmath>

#include "common/formatted.hpp"
#include "common/free_form.hpp"
#include "common/normal_cdf.hpp"
#include "common/text_sink.hpp"

namespace growth {

ShockChain make_shock_chain(std::int32_t n) {
    ShockChain chain;
    chain.transition = make_table(n, n);
    chain.transition_cdf = make_table(n, n);
    chain.z.assign(static_cast<std::size_t>(n), 0.0);
    return chain;
}

void compute_shock_chain(std::vector<double>& z, Matrix& transition, Matrix& transition_cdf, double rho,
                         double sigma, std::int32_t n, double width) {
    const double s = std::sqrt(1.0 - rho * rho);
    // sigma / s is the long-run standard deviation of the process, which needs rho strictly
    // between -1 and 1. With rho 0.6, sigma 0.08 and width 3, s is 0.8 and z_max is 0.3, so three
    // states lie at -0.3, 0 and 0.3.
    const double z_max = (sigma / s) * width;
    z[n - 1] = z_max;
    z[0] = -z_max;
    for (std::int32_t i = 2; i <= n - 1; ++i)
        z[i - 1] = (static_cast<double>(i - 1) * (z[n - 1] - z[0])) / static_cast<double>(n - 1) + z[0];

    const double a = (z[1] + z[0]) * 0.5;
    const double b = (z[n - 1] + z[n - 2]) * 0.5;
    for (std::int32_t j = 1; j <= n; ++j) {
        const double c = rho * z[j - 1];
        // The end states take the whole tails beyond a and b, the inner ones the interval between
        // neighbouring midpoints, so a row sums to 1 up to rounding. From the middle of the three
        // states above, c is 0 and a is -0.15, and the first probability is Phi(-1.875), about
        // 0.03.
        transition(j, 1) = Phi((a - c) / sigma);
        transition(j, n) = 1.0 - Phi((b - c) / sigma);
        for (std::int32_t m = 2; m <= n - 1; ++m) {
            const double lower = (z[m - 2] + z[m - 1]) * 0.5;
            const double upper = (z[m] + z[m - 1]) * 0.5;
            transition(j, m) = Phi((upper - c) / sigma) - Phi((lower - c) / sigma);
        }
    }

    for (std::int32_t j = 1; j <= n; ++j) {
        transition_cdf(j, 1) = transition(j, 1);
        for (std::int32_t m = 2; m <= n; ++m) transition_cdf(j, m) = transition_cdf(j, m - 1) + transition(j, m);
    }
}

void cumulate_rows(const Matrix& transition, Matrix& transition_cdf) {
    // Both dimensions come from transition, so transition_cdf must already be as large. A row 0.2,
    // 0.5, 0.3 becomes 0.2, 0.7, 1.0.
    const std::int32_t n = transition.nz;
    for (std::int32_t j = 1; j <= transition.nk; ++j) {
        transition_cdf(j, 1) = transition(j, 1);
        for (std::int32_t m = 2; m <= n; ++m) transition_cdf(j, m) = transition_cdf(j, m - 1) + transition(j, m);
    }
}

namespace {

// Copies the row into contiguous storage, which the span given to the writer needs; the copy must
// outlive that write.
std::vector<double> matrix_row(const Matrix& matrix, std::int32_t j) {
    std::vector<double> row(static_cast<std::size_t>(matrix.nz));
    for (std::int32_t m = 1; m <= matrix.nz; ++m) row[m - 1] = matrix(j, m);
    return row;
}

void write_tauchen_file(const std::vector<double>& z, const Matrix& transition, const Matrix& transition_cdf,
                        double rho, double sigma, std::int32_t n) {
    TextSink file = open_result_file("Tauchen.txt");
    write_free_form(file, {"rho, sigma, n"});
    write_free_form(file, {rho, sigma, n});
    write_free_form(file, {"Income States"});
    write_free_form(file, {std::span<const double>(z)});
    write_free_form(file, {"Transition Matrix"});
    for (std::int32_t j = 1; j <= n; ++j) {
        const std::vector<double> row = matrix_row(transition, j);
        write_free_form(file, {std::span<const double>(row)});
    }
    write_free_form(file, {"Transition Matrix CDF"});
    for (std::int32_t j = 1; j <= n; ++j) {
        const std::vector<double> row = matrix_row(transition_cdf, j);
        write_free_form(file, {std::span<const double>(row)});
    }
    close_result_file(file);
}

void write_chain_files(const std::vector<double>& z, const Matrix& transition, const Matrix& transition_cdf, double rho,
                       double sigma, std::int32_t n, const RecordLayout& transition_layout) {
    write_tauchen_file(z, transition, transition_cdf, rho, sigma, n);

    TextSink file = open_result_file("transition.txt");
    write_formatted(file, transition_layout, {Item::rows_of(transition)});
    close_result_file(file);
}

}  // namespace

void write_shock_chain(const ShockChain& chain, double rho, double sigma, const RecordLayout& transition_layout) {
    // The number of states is taken from z, so both matrices must have that many rows and columns.
    write_chain_files(chain.z, chain.transition, chain.transition_cdf, rho, sigma,
                      static_cast<std::int32_t>(chain.z.size()), transition_layout);
}

}  // namespace growth
