// The registry of configuration keys: every key a run takes, with its kind,
// its rule, its meaning and where its value lives in RunConfig. The parser,
// --print-config, --help, --print-keys, the run summary and solution.h5 all
// read this one table, so a new key is one entry here plus its use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/run_summary.hpp"

namespace growth {

struct RunConfig;

enum class KeyKind { Real, Integer, Text, Boolean };

struct KeyDefinition {
    const char* name;
    KeyKind kind;
    const char* rule;     // the range, as the error message and --help state it
    const char* meaning;  // one line, for --help and the docs' table of keys
    // For a key that may have no value (std::monostate): what none means.
    const char* none_means = nullptr;
    // Whether a value is in range (the one of the key's kind).
    bool (*real_in_range)(double) = nullptr;
    bool (*integer_in_range)(std::int64_t) = nullptr;
    bool (*text_allowed)(const std::string&) = nullptr;
    // The key's value in a configuration (std::monostate: none), and the
    // setting of a value already checked: a double, an int64_t, a string or a
    // bool (a boolean key takes either value).
    ConfigValue (*get)(const RunConfig&) = nullptr;
    void (*set)(RunConfig&, const ConfigValue&) = nullptr;
};

// Every key, in the order --print-config lists them.
const std::vector<KeyDefinition>& config_keys();

// The key of that name, or nullptr.
const KeyDefinition* config_key(const std::string& name);

// Every key with its value, as TOML that resolve_config reads back to the same
// configuration; reals with 17 significant digits. Keys without a value (no
// cap, the time-of-day seed) are comments.
std::string config_as_toml(const RunConfig& config);

// The same as entries for the run summary and the HDF5 attributes.
ConfigEntries config_entries(const RunConfig& config);

// One line per key: name, meaning, default and range (for --help).
std::string config_keys_help();

// The registry as JSON (--print-keys), for the Python package and the docs:
// [{"name", "kind" ("real", "integer", "text" or "boolean"), "default" (null: none),
// "none_means" (or null), "rule", "meaning"}, ...].
std::string config_keys_json();

}  // namespace growth
