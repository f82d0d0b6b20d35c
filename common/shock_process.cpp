/*
 * Translates process names to and from their enum values through one shared table, and fills a
 * chain by the process chosen.
 */
#include "common/shock_process.hpp"

#include "common/rouwenhorst.hpp"

#include <stdexcept>
#include <string>

namespace growth {

namespace {

struct ProcessName {
    ShockProcess process;
    const char* name;
};
constexpr ProcessName process_names[] = {
    {ShockProcess::Tauchen, "tauchen"}, {ShockProcess::Rouwenhorst, "rouwenhorst"}, {ShockProcess::File, "file"}};

}  // namespace

const char* shock_process_name(ShockProcess process) {
    for (const ProcessName& entry : process_names)
        if (entry.process == process) return entry.name;
    // Reached only by a value without an entry in the table; the caller gets an empty name, not a
    // null pointer.
    return "";
}

std::optional<ShockProcess> shock_process_named(const std::string& name) {
    // The match is exact, case included: "tauchen" is found, while "Tauchen" gives no value.
    for (const ProcessName& entry : process_names)
        if (name == entry.name) return entry.process;
    return std::nullopt;
}

void compute_process_chain(ShockChain& chain, const ShockChoice& choice, const Calibration& c) {
    switch (choice.process) {
        case ShockProcess::Tauchen:
            compute_shock_chain(chain.z, chain.transition, chain.transition_cdf, c.rho, c.sigma, c.nz,
                                c.tauchen_width);
            return;
        case ShockProcess::Rouwenhorst:
            compute_rouwenhorst_chain(chain.z, chain.transition, chain.transition_cdf, c.rho, c.sigma, c.nz);
            return;
        case ShockProcess::File:
            // Tested before anything is assigned, so a chain of the wrong size throws and leaves
            // the target as it was.
            if (choice.chain.states.size() != static_cast<std::size_t>(c.nz))
                throw std::invalid_argument("the chain of the shock file has " +
                                            std::to_string(choice.chain.states.size()) + " states, not nz = " +
                                            std::to_string(c.nz));
            chain.z = choice.chain.states;
            chain.transition = choice.chain.transition;
            // Runs after the copy because the cumulative rows are summed from the new transition.
            // rho and sigma play no part in this case.
            cumulate_rows(chain.transition, chain.transition_cdf);
            return;
    }
}

}  // namespace growth
