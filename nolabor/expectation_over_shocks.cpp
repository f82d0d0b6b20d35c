#include "nolabor/expectation_over_shocks.hpp"

#include <cstdint>
#include <cstring>
#include <vector>

namespace growth {

namespace {

typedef double Vec4 __attribute__((vector_size(32)));

// Vectors stay inside the one function below; none crosses a call boundary.
#pragma GCC diagnostic ignored "-Wpsabi"

inline Vec4 load4(const double* p) {
    Vec4 v;
    std::memcpy(&v, p, sizeof(Vec4));
    return v;
}
inline void store4(double* p, Vec4 v) {
    std::memcpy(p, &v, sizeof(Vec4));
}

bool all_finite(const Table& x) {
    bool ok = true;
    for (const double v : x.data) ok &= (v - v == 0.0);
    return ok;
}

}  // namespace

// A term with probability exactly 0 adds a zero of either sign, which leaves
// every sum unchanged (a sum that starts at +0 is never -0), as long as the
// table entry it multiplies is finite; such terms are left out.
__attribute__((target_clones("avx2", "default"))) void expectation_over_shocks(const Table& x, const Matrix& transition,
                                                                               double scale, Table& out) {
    const std::int32_t nk = x.nk;
    const std::int32_t nz = x.nz;
    const bool skip_zeros = all_finite(x);

    std::vector<std::int32_t> terms;  // for each row j: the states m taken, then -1
    for (std::int32_t j = 1; j <= nz; ++j) {
        for (std::int32_t m = 1; m <= nz; ++m)
            if (!skip_zeros || transition(j, m) != 0.0) terms.push_back(m);
        terms.push_back(-1);
    }
    std::vector<double> probability(terms.size(), 0.0);
    {
        std::size_t e = 0;
        for (std::int32_t j = 1; j <= nz; ++j) {
            for (; terms[e] > 0; ++e) probability[e] = transition(j, terms[e]);
            ++e;
        }
    }

    constexpr std::int32_t rows = 16;
    std::int32_t i0 = 0;
    for (; i0 + rows <= nk; i0 += rows) {
        std::size_t e = 0;
        for (std::int32_t j = 1; j <= nz; ++j) {
            Vec4 s0 = {}, s1 = {}, s2 = {}, s3 = {};
            for (; terms[e] > 0; ++e) {
                const Vec4 p = Vec4{} + probability[e];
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
        }
    }
    for (; i0 < nk; ++i0) {
        std::size_t e = 0;
        for (std::int32_t j = 1; j <= nz; ++j) {
            double s = 0.0;
            for (; terms[e] > 0; ++e) s = s + probability[e] * x.column(terms[e])[static_cast<std::size_t>(i0)];
            ++e;
            out.column(j)[static_cast<std::size_t>(i0)] = scale * s;
        }
    }
}

}  // namespace growth
