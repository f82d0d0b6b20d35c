/*
 * Sizes the payoff bands to a byte budget and slides one band along the candidates, moving its
 * first index and its payoffs together so that lookups by offset stay right.
 */
#include "apps/vfi_nolabor/candidate_payoff_band.hpp"

#include <algorithm>
#include <limits>

namespace growth::vfi_nolabor {

void CandidatePayoffBand::start_at(std::int64_t s, std::int32_t l) {
    const auto slot = static_cast<std::size_t>(s);
    const std::int32_t shift = l - first[slot];
    if (shift == 0) return;
    double* p = payoffs.data() + slot * width;
    const double unknown = std::numeric_limits<double>::quiet_NaN();
    if (shift > 0 && shift < width) {
        // Moving from candidate 5 to 8 gives shift 3: entries 3..31 go to 0..28, and 29..31 become
        // not a number.
        std::copy(p + shift, p + width, p);
        std::fill(p + (width - shift), p + width, unknown);
    } else if (shift < 0 && -shift < width) {
        // The destination lies higher and overlaps the source, so the copy runs from the back.
        std::copy_backward(p, p + (width + shift), p + width);
        std::fill(p, p - shift, unknown);
    } else {
        std::fill(p, p + width, unknown);
    }
    first[slot] = l;
}

std::size_t candidate_band_bytes() {
    return sizeof(std::int32_t) + static_cast<std::size_t>(CandidatePayoffBand::width) * sizeof(double);
}

CandidatePayoffBand make_candidate_payoff_band(std::int32_t nk, std::int32_t nz, bool keeps, std::size_t budget_bytes) {
    CandidatePayoffBand band;
    band.nk = nk;
    // With kept left at 0, slot() answers -1 for every point.
    if (!keeps || nk < 1 || nz < 2) return band;
    const std::size_t points = static_cast<std::size_t>(nk) * static_cast<std::size_t>(nz - 1);
    band.kept = std::min(points, budget_bytes / candidate_band_bytes());
    band.first.assign(band.kept, 1);
    band.payoffs.assign(band.kept * CandidatePayoffBand::width, std::numeric_limits<double>::quiet_NaN());
    return band;
}

}  // namespace growth::vfi_nolabor
