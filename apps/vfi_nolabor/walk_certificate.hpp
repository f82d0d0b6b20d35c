// Certificates that let the first shock state's walk (tau = 2) start past its
// beginning.
//
// In every sweep after the first, the first state's search at a capital point
// walks from the first candidate while each candidate's value is above the one
// before: about nk/2 candidates a point. The walk's result only depends on
// every one of them improving, so a point keeps, from the last sweep that
// walked it, a lower bound on the margins (value of a candidate minus the one
// before) over candidates 2 .. prefix. The payoff of a candidate is the same
// double in every sweep; only the expectation changes, so a margin changes by
// the change of the expectation's neighbouring difference, plus the rounding
// of the two sums. Each sweep lowers every bound by the largest such change
// over the column (`drift`) and a generous rounding allowance; while the bound
// stays positive, candidates 1 .. prefix all still improve (the first is
// checked against the floor), and the walk may start at the prefix's end with
// the very value it would have reached there.
#pragma once

#include <cstdint>
#include <vector>

namespace growth::vfi_nolabor {

struct WalkCertificate {
    double margin = 0.0;         // lower bound on the margins of candidates 2 .. prefix
    std::int32_t prefix = 0;     // 0: none
    std::int32_t last_stop = 0;  // the first candidate that did not improve, last walk (0: none)
    bool started_past = false;   // the last walk started past the prefix
};

struct WalkCertificates {
    std::vector<WalkCertificate> points;        // by capital point
    std::vector<double> previous_expectation;   // the first state's column, last sweep
    bool has_previous = false;
    double drift = 0.0;     // largest change of a neighbouring difference since the last sweep
    double magnitude = 0.0; // largest |expectation| of the two columns
    bool drift_known = false;

    // Bound on the margins of this sweep, from last sweep's bound `margin`,
    // for a point whose payoff at the prefix's end is `payoff`: positive only
    // if every margin still is.
    double lowered(double margin, double payoff) const;
};

WalkCertificates make_walk_certificates(std::int32_t nk);

// From the first state's expectation column of this sweep: the drift since the
// last one, then keeps the column. A column with entries that are not finite
// leaves the drift unknown (no bound holds).
void update_walk_drift(WalkCertificates& c, const double* expectation, std::int32_t nk);

// The length of the gap left before the last stop when a walk records a
// certificate: candidates close to the best one have margins too small to
// outlast a sweep.
inline std::int32_t certificate_prefix_limit(std::int32_t last_stop) {
    return last_stop - 8 - last_stop / 32;
}

}  // namespace growth::vfi_nolabor
