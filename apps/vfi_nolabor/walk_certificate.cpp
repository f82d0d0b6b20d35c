/*
 * Measures how far the expectation column's neighbouring differences moved between two sweeps and
 * lowers stored margins by that much. The update must see each sweep's column before margins are
 * lowered for it; the first update only stores its column, so every bound is 0 until the second.
 */
#include "apps/vfi_nolabor/walk_certificate.hpp"

#include <cmath>

namespace growth::vfi_nolabor {

WalkCertificates make_walk_certificates(std::int32_t nk) {
    WalkCertificates c;
    c.points.resize(static_cast<std::size_t>(nk));
    c.previous_expectation.resize(static_cast<std::size_t>(nk));
    return c;
}

double WalkCertificates::lowered(double margin, double payoff) const {
    if (!drift_known) return 0.0;
    // The rounding of the four sums (two values, two sweeps) is below 2^-52 of
    // |payoff| + |expectation| each, that of the drift's differences below
    // 2^-51 of the magnitude; 2^-40 of everything covers them many times.
    const double allowance = 0x1p-40 * (std::fabs(payoff) + magnitude + margin + drift);
    const double bound = margin - drift - allowance;
    // A NaN bound fails the comparison and also gives 0.
    return bound > 0.0 ? bound : 0.0;
}

void update_walk_drift(WalkCertificates& c, const double* expectation, std::int32_t nk) {
    c.drift_known = false;
    if (c.has_previous) {
        bool finite = true;
        double drift = 0.0;
        double magnitude = 0.0;
        double before = 0.0;
        for (std::int32_t l = 1; l <= nk; ++l) {
            const double now = expectation[l - 1];
            const double then = c.previous_expectation[static_cast<std::size_t>(l - 1)];
            // Needs its own flag because fmax drops a NaN operand.
            if (!std::isfinite(now) || !std::isfinite(then)) finite = false;
            const double change = now - then;
            // Columns 1, 3, 6 then 2, 5, 7 change by 1, 2, 1, so drift is 1; a uniform shift gives
            // 0.
            if (l >= 2) drift = std::fmax(drift, std::fabs(change - before));
            magnitude = std::fmax(magnitude, std::fmax(std::fabs(now), std::fabs(then)));
            before = change;
        }
        if (finite && std::isfinite(drift) && std::isfinite(magnitude)) {
            c.drift = drift;
            c.magnitude = magnitude;
            c.drift_known = true;
        }
    }
    // Stored even when not finite, which leaves the next sweep's drift unknown too.
    for (std::int32_t l = 1; l <= nk; ++l) c.previous_expectation[static_cast<std::size_t>(l - 1)] = expectation[l - 1];
    c.has_previous = true;
}

}  // namespace growth::vfi_nolabor
