#include "nolabor/expectation_over_shocks.hpp"

#include "common/avx2_clones.hpp"
#include "common/double_lanes.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace growth {

namespace {

// All bits of a double but its sign.
constexpr std::int64_t magnitude_bits = 0x7fffffffffffffff;

// Vectors stay inside expectation_rows, which is inlined into both of its
// exported forms; none crosses a call boundary.

// Whether every entry of the rows [first, last) is finite.
bool rows_finite(const Table& x, std::int32_t first, std::int32_t last) {
    bool ok = true;
    for (std::int32_t m = 1; m <= x.nz; ++m) {
        const double* col = x.column(m).data();
        for (std::int32_t i = first; i < last; ++i) ok &= (col[i] - col[i] == 0.0);
    }
    return ok;
}

void add_terms(const Matrix& transition, bool skip_zeros, std::vector<std::int32_t>& states,
               std::vector<double>& probabilities) {
    const std::int32_t nz = transition.nz;
    for (std::int32_t j = 1; j <= nz; ++j) {
        for (std::int32_t m = 1; m <= nz; ++m) {
            if (skip_zeros && transition(j, m) == 0.0) continue;
            states.push_back(m);
            probabilities.push_back(transition(j, m));
        }
        states.push_back(-1);
        probabilities.push_back(0.0);
    }
}

}  // namespace

ShockTerms make_shock_terms(const Matrix& transition) {
    ShockTerms terms;
    add_terms(transition, false, terms.all_states, terms.all_probabilities);
    add_terms(transition, true, terms.nonzero_states, terms.nonzero_probabilities);
    return terms;
}

void expectation_over_shocks(const Table& x, const Matrix& transition, double scale, Table& out) {
    expectation_over_shocks_rows(x, make_shock_terms(transition), scale, out, 0, x.nk);
}

namespace {

// A term with probability exactly 0 adds a zero of either sign, which leaves
// every sum unchanged (a sum that starts at +0 is never -0), as long as the
// table entry it multiplies is finite; such terms are left out. Only the
// entries of the rows computed are multiplied, so only they are checked.
// With `change`, the largest |out - previous| of those rows as well: the
// largest of the differences that are numbers, or not a number if any is not,
// which is the same double in any order of the rows.
template <bool change>
__attribute__((always_inline)) inline double expectation_rows(const Table& x, const ShockTerms& shock_terms,
                                                              double scale, Table& out, const Table* previous,
                                                              std::int32_t first, std::int32_t last) {
    const std::int32_t nz = x.nz;
    const bool skip_zeros = rows_finite(x, first, last);
    const std::vector<std::int32_t>& terms = skip_zeros ? shock_terms.nonzero_states : shock_terms.all_states;
    const std::vector<double>& probability =
        skip_zeros ? shock_terms.nonzero_probabilities : shock_terms.all_probabilities;

    // The largest change and whether one is not a number, lane by lane.
    Double4 largest4 = {};
    Mask4 not_a_number4 = {};
    const Mask4 magnitude = Mask4{} + magnitude_bits;
    constexpr std::int32_t rows = 16;
    std::int32_t i0 = first;
    for (; i0 + rows <= last; i0 += rows) {
        std::size_t e = 0;
        for (std::int32_t j = 1; j <= nz; ++j) {
            Double4 s0 = {}, s1 = {}, s2 = {}, s3 = {};
            for (; terms[e] > 0; ++e) {
                const Double4 p = Double4{} + probability[e];
                const double* col = x.column(terms[e]).data() + i0;
                s0 = s0 + p * load4(col);
                s1 = s1 + p * load4(col + 4);
                s2 = s2 + p * load4(col + 8);
                s3 = s3 + p * load4(col + 12);
            }
            ++e;
            double* o = out.column(j).data() + i0;
            store4(o, scale * s0);
            store4(o + 4, scale * s1);
            store4(o + 8, scale * s2);
            store4(o + 12, scale * s3);
            if constexpr (change) {
                const double* before = previous->column(j).data() + i0;
                for (std::int32_t q = 0; q < rows; q += 4) {
                    const Double4 d = (Double4)((Mask4)(load4(o + q) - load4(before + q)) & magnitude);
                    largest4 = d > largest4 ? d : largest4;
                    not_a_number4 |= (d != d);
                }
            }
        }
    }
    double largest = 0.0;
    bool not_a_number = false;
    for (; i0 < last; ++i0) {
        std::size_t e = 0;
        for (std::int32_t j = 1; j <= nz; ++j) {
            double s = 0.0;
            for (; terms[e] > 0; ++e) s = s + probability[e] * x.column(terms[e])[static_cast<std::size_t>(i0)];
            ++e;
            const double value = scale * s;
            out.column(j)[static_cast<std::size_t>(i0)] = value;
            if constexpr (change) {
                const double d = std::fabs(value - previous->column(j)[static_cast<std::size_t>(i0)]);
                largest = (d > largest) ? d : largest;
                not_a_number |= (d != d);
            }
        }
    }
    if constexpr (change) {
        for (int k = 0; k < 4; ++k) {
            largest = (largest4[k] > largest) ? largest4[k] : largest;
            not_a_number |= (not_a_number4[k] != 0);
        }
        return not_a_number ? std::numeric_limits<double>::quiet_NaN() : largest;
    } else {
        return 0.0;
    }
}

}  // namespace

SOLVER_AVX2_CLONES void expectation_over_shocks_rows(const Table& x, const ShockTerms& shock_terms, double scale,
                                                     Table& out, std::int32_t first, std::int32_t last) {
    expectation_rows<false>(x, shock_terms, scale, out, nullptr, first, last);
}

SOLVER_AVX2_CLONES double expectation_over_shocks_rows_change(const Table& x, const ShockTerms& shock_terms,
                                                              double scale, Table& out, const Table& previous,
                                                              std::int32_t first, std::int32_t last) {
    return expectation_rows<true>(x, shock_terms, scale, out, &previous, first, last);
}

}  // namespace growth
