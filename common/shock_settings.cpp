/*
 * Completes the shock choice of a configuration in place or throws ConfigError. The nz key and the
 * stored file name are assigned last, once every check has passed; the chain itself is already
 * replaced when a disagreeing nz throws.
 */
#include "common/shock_settings.hpp"

#include <string>
#include <system_error>

#include "common/chain_file.hpp"

namespace growth {

void settle_shock_process(RunConfig& config, bool nz_given, const std::filesystem::path& base) {
    ShockChoice& shocks = config.shocks;
    if (shocks.process != ShockProcess::File) {
        if (shocks.file)
            throw ConfigError("key 'shock_file' is read only with shock_process = \"file\" (shock_process is \"" +
                              std::string(shock_process_name(shocks.process)) + "\")");
        return;
    }
    if (!shocks.file)
        throw ConfigError("key 'shock_process' = \"file\" needs key 'shock_file', the file of the chain");
    std::filesystem::path path = *shocks.file;
    if (path.is_relative() && !base.empty()) path = base / path;
    // With an error code absolute() reports failure instead of throwing; the path is then read as
    // it stands. lexically_normal works on the text alone: "/a/b/../c.txt" becomes "/a/c.txt".
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (!error) path = absolute.lexically_normal();
    const std::string name = path.string();
    try {
        shocks.chain = read_chain_file(path);
    } catch (const ChainFileError& fault) {
        throw ConfigError("key 'shock_file' '" + name + "': " + fault.what());
    }
    const auto states = static_cast<std::int32_t>(shocks.chain.states.size());
    // The value of nz cannot tell a key from a default, hence the flag: with 5 states in the file,
    // a given 7 throws, while a 7 not given becomes 5.
    if (nz_given && config.calibration.nz != states)
        throw ConfigError("key 'nz' = " + std::to_string(config.calibration.nz) + " disagrees with the " +
                          std::to_string(states) + " states of shock_file '" + name +
                          "' (leave nz out: the file decides it)");
    config.calibration.nz = states;
    shocks.file = name;
}

}  // namespace growth
