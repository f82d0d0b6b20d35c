/*
 * Tallies safeguard uses in the caller's record, one running total per name, in order of first
 * use.
 */
#include "common/solver_settings.hpp"

namespace growth {

void record_safeguard(const SolverSettings& settings, const char* what, std::int64_t count) {
    if (count == 0 || settings.safeguard_record == nullptr) return;
    for (SafeguardUse& use : *settings.safeguard_record)
        if (use.what == what) {
            use.count += count;
            return;
        }
    // Zero counts returned above, so an unused safeguard gets no entry.
    settings.safeguard_record->push_back(SafeguardUse{what, count});
}

}  // namespace growth
