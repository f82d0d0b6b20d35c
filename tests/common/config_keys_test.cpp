// The registry of configuration keys: every key set to a value other than its
// default reads back from --print-config's form as the same configuration, and
// the JSON of --print-keys lists every key with its default.
#include "common/config_keys.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "common/run_config.hpp"
#include "tests/support/run_program.hpp"

namespace growth {
namespace {

// A value other than the default for every key (a key missing here fails the test).
const std::map<std::string, std::string> other_values = {
    {"beta", "0.95"},        {"alpha", "0.33"},          {"delta", "1"},
    {"theta", "0.5"},        {"tau", "1.5"},             {"rho", "0.9"},
    {"sigma", "0.02"},       {"tauchen_width", "2.5"},   {"nz", "7"},
    {"nk", "150"},           {"grid_coverage", "0.4"},   {"tolerance", "1e-7"},
    {"newton_tolerance", "1e-9"}, {"sim_length", "1000"}, {"max_iterations", "50"},
    {"payoff_memory_mb", "0"}, {"seed", "77"},          {"precision", "double"},
    {"output_format", "both"}, {"shock_process", "file"}, {"shock_file", "@chain"},
    {"moments", "true"},       {"moment_periods", "5000"}, {"moment_burn_in", "10"},
    {"hp_lambda", "100"},      {"irf_periods", "20"},      {"distribution", "true"},
};

// The chain file of shock_file's other value: nz's other value of states.
const char* const seven_states =
    "states = [-3, -2, -1, 0, 1, 2, 3]\n"
    "transition = [[1, 0, 0, 0, 0, 0, 0], [0, 1, 0, 0, 0, 0, 0], [0, 0, 1, 0, 0, 0, 0], [0, 0, 0, 1, 0, 0, 0],\n"
    "              [0, 0, 0, 0, 1, 0, 0], [0, 0, 0, 0, 0, 1, 0], [0, 0, 0, 0, 0, 0, 1]]\n";

// All keys are changed in one configuration, so a key that is dropped or mixed up with another on
// the way through the printed text shows up in the comparison.
TEST(ConfigKeys, EveryKeySetOtherwiseReadsBackFromItsPrintedForm) {
    const testing::TempDir dir;
    // The unnamed stream closes at the end of this statement, so the chain is fully on disk before
    // resolve_config is given its path.
    std::ofstream(dir.file("chain.toml")) << seven_states;
    std::vector<std::string> sets;
    for (const KeyDefinition& key : config_keys()) {
        const auto other = other_values.find(key.name);
        // Stops the test here, since the next statement dereferences the iterator.
        ASSERT_NE(other, other_values.end()) << "no other value for key " << key.name;
        // The chain file's path is known only at run time, so "@chain" stands in for it in the
        // table: nz becomes "nz=7", while shock_file becomes "shock_file=" followed by the path in
        // the temporary directory.
        sets.push_back(std::string(key.name) + "=" + (other->second == "@chain" ? dir.file("chain.toml") : other->second));
    }
    const RunConfig set = resolve_config(std::nullopt, sets);
    const ConfigEntries defaults = config_entries(RunConfig{});
    const ConfigEntries entries = config_entries(set);
    // The loop below indexes both lists by the same position, so unequal lengths must end the test
    // first.
    ASSERT_EQ(entries.size(), defaults.size());
    // A key still at its default would make the round trip prove nothing for it: left out of the
    // printed form, it would read back as that same default.
    for (std::size_t k = 0; k < entries.size(); ++k)
        EXPECT_NE(entries[k].second, defaults[k].second) << entries[k].first << " kept its default";

    std::ofstream(dir.file("printed.toml")) << config_as_toml(set);
    // With no overrides given, the values can only come from the printed file or the defaults.
    const RunConfig read_back = resolve_config(dir.file("printed.toml"), {});
    EXPECT_EQ(config_entries(read_back), entries);
    EXPECT_EQ(config_as_toml(read_back), config_as_toml(set));
}

TEST(ConfigKeys, KeysWithoutAValueArePrintedAsCommentsAndRecordedAsNone) {
    const std::string printed = config_as_toml(RunConfig{});
    EXPECT_NE(printed.find("# max_iterations: none (no cap)\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("# seed: none (from the time of day)\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("# shock_file: none (no file)\n"), std::string::npos) << printed;
    // Comparing the two truth values checks both directions: these three keys hold no value, and
    // every other key holds one.
    for (const auto& [name, value] : config_entries(RunConfig{}))
        EXPECT_EQ(std::holds_alternative<std::monostate>(value),
                  name == "max_iterations" || name == "seed" || name == "shock_file")
            << name;
}

TEST(ConfigKeys, TheJsonListsEveryKeyWithItsDefault) {
    const nlohmann::json list = nlohmann::json::parse(config_keys_json());
    const ConfigEntries defaults = config_entries(RunConfig{});
    ASSERT_EQ(list.size(), defaults.size());
    // Entries are matched by position, so the JSON must also keep the order of config_entries.
    for (std::size_t k = 0; k < list.size(); ++k) {
        const nlohmann::json& entry = list[k];
        EXPECT_EQ(entry["name"], defaults[k].first);
        EXPECT_FALSE(entry["rule"].get<std::string>().empty());
        EXPECT_FALSE(entry["meaning"].get<std::string>().empty());
        std::visit(
            [&](const auto& v) {
                if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::monostate>) {
                    EXPECT_TRUE(entry["default"].is_null()) << entry["name"];
                    EXPECT_TRUE(entry["none_means"].is_string()) << entry["name"];
                } else {
                    // Reads the JSON value back as the type the entry holds and compares exactly,
                    // so a floating-point default written with too few digits fails.
                    EXPECT_EQ(entry["default"].get<std::decay_t<decltype(v)>>(), v) << entry["name"];
                }
            },
            defaults[k].second);
    }
}

// A boolean key takes true or false, as TOML writes them, and nothing else.
TEST(ConfigKeys, BooleanKeysTakeTrueOrFalse) {
    EXPECT_TRUE(resolve_config(std::nullopt, {"moments=true"}).analyses.moments);
    // The default is already false, so false is set after true: the later entry has to win for
    // this to hold.
    EXPECT_FALSE(resolve_config(std::nullopt, {"moments=true", "moments=false"}).analyses.moments);
    // An integer, a quoted string, a bare word and a floating-point zero.
    for (const char* value : {"1", "\"true\"", "yes", "0.0"}) {
        try {
            resolve_config(std::nullopt, {std::string("distribution=") + value});
            // Reached only when nothing was thrown; the failure is not fatal, so the remaining
            // values are still tried.
            ADD_FAILURE() << value << " accepted";
        } catch (const ConfigError& error) {
            // The message must name the key and the rule, so a ConfigError raised for another
            // reason does not pass.
            EXPECT_NE(std::string(error.what()).find("key 'distribution' must be true or false"), std::string::npos)
                << error.what();
        }
    }
}

}  // namespace
}  // namespace growth
