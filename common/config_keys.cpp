/*
 * Builds one table in which each configuration key carries its texts, its range check and a pair
 * of functions that read and write its value in a RunConfig. The table is made on the first call
 * of config_keys and shared from then on; lookup, TOML, summary entries, help and JSON all walk it
 * in the same order. Values travel as a ConfigValue, whose alternative std::monostate stands for a
 * key without a value. A setter repeats no range check, so the key's own check has to pass before
 * set is called.
 */
#include "common/config_keys.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>
#include <variant>

#include "common/run_config.hpp"

namespace growth {

namespace {

// Both ends are excluded: 0 and 1 fail, and so does not-a-number, for which each comparison is
// false.
bool open_unit(double x) {
    return x > 0.0 && x < 1.0;
}
bool positive(double x) {
    return x > 0.0;
}

// A real key of the calibration.
template <double Calibration::*field>
KeyDefinition real_key(const char* name, const char* rule, const char* meaning, bool (*in_range)(double)) {
    // The field is a template argument because get and set are plain function pointers: a lambda
    // that captured a member pointer could not convert to one. none_means stays null, since these
    // keys have a value in every configuration.
    KeyDefinition key{name, KeyKind::Real, rule, meaning};
    key.real_in_range = in_range;
    key.get = [](const RunConfig& c) -> ConfigValue { return c.calibration.*field; };
    // std::get throws std::bad_variant_access when the value holds another type, so a whole number
    // given for a real key has to be a double before it gets here.
    key.set = [](RunConfig& c, const ConfigValue& v) { c.calibration.*field = std::get<double>(v); };
    return key;
}

// A whole-number key of the calibration.
template <std::int32_t Calibration::*field>
KeyDefinition integer_key(const char* name, const char* rule, const char* meaning,
                          bool (*in_range)(std::int64_t)) {
    KeyDefinition key{name, KeyKind::Integer, rule, meaning};
    key.integer_in_range = in_range;
    // The 32-bit field is widened so that the variant holds std::int64_t, the integer type that
    // value_text and set look for.
    key.get = [](const RunConfig& c) -> ConfigValue { return std::int64_t{c.calibration.*field}; };
    key.set = [](RunConfig& c, const ConfigValue& v) {
        // The cast keeps the value only because the range was checked first: each integer_key in
        // make_keys has an upper bound within 32 bits, the largest being 2147483647 for
        // sim_length. A new key needs such a bound too.
        c.calibration.*field = static_cast<std::int32_t>(std::get<std::int64_t>(v));
    };
    return key;
}

// A boolean, whole-number or real key of the analyses of a solution.
template <bool AnalysisSettings::*field>
KeyDefinition boolean_key(const char* name, const char* meaning) {
    KeyDefinition key{name, KeyKind::Boolean, "true or false", meaning};
    key.get = [](const RunConfig& c) -> ConfigValue { return c.analyses.*field; };
    key.set = [](RunConfig& c, const ConfigValue& v) { c.analyses.*field = std::get<bool>(v); };
    return key;
}

// The field is 64 bits wide already, so neither direction needs the casts of integer_key.
template <std::int64_t AnalysisSettings::*field>
KeyDefinition count_key(const char* name, const char* rule, const char* meaning, bool (*in_range)(std::int64_t)) {
    KeyDefinition key{name, KeyKind::Integer, rule, meaning};
    key.integer_in_range = in_range;
    key.get = [](const RunConfig& c) -> ConfigValue { return c.analyses.*field; };
    key.set = [](RunConfig& c, const ConfigValue& v) { c.analyses.*field = std::get<std::int64_t>(v); };
    return key;
}

// The shock process and the analyses of the solution, off by default.
void add_shock_and_analysis_keys(std::vector<KeyDefinition>& keys) {
    KeyDefinition process{"shock_process", KeyKind::Text, "\"tauchen\", \"rouwenhorst\" or \"file\"",
                          "the chain of log productivity: Tauchen's or Rouwenhorst's method for rho, sigma and nz, "
                          "or the chain of shock_file"};
    // The same lookup decides here and in the setter, so the names accepted cannot drift from
    // those that set can resolve.
    process.text_allowed = [](const std::string& s) { return shock_process_named(s).has_value(); };
    process.get = [](const RunConfig& c) -> ConfigValue { return std::string(shock_process_name(c.shocks.process)); };
    process.set = [](RunConfig& c, const ConfigValue& v) {
        // The optional is dereferenced without a test; a name that text_allowed refuses would be
        // undefined behaviour here.
        c.shocks.process = *shock_process_named(std::get<std::string>(v));
    };
    keys.push_back(process);

    KeyDefinition file{"shock_file", KeyKind::Text, "a file name (with shock_process = \"file\")",
                       "TOML file of the chain: states (log productivity, increasing) and transition (rows summing "
                       "to 1); nz is its number of states",
                       "no file"};
    file.text_allowed = [](const std::string& s) {
        // std::iscntrl takes only EOF and values of unsigned char, hence the cast: a byte of a
        // non-ASCII name may be negative as a char. The empty name is refused, "no file" being the
        // absent value instead.
        return !s.empty() && std::none_of(s.begin(), s.end(), [](char ch) {
            return std::iscntrl(static_cast<unsigned char>(ch)) != 0;
        });
    };
    file.get = [](const RunConfig& c) -> ConfigValue {
        return c.shocks.file ? ConfigValue{*c.shocks.file} : ConfigValue{std::monostate{}};
    };
    file.set = [](RunConfig& c, const ConfigValue& v) { c.shocks.file = std::get<std::string>(v); };
    keys.push_back(file);

    keys.push_back(boolean_key<&AnalysisSettings::moments>(
        "moments", "business-cycle moments of a simulated path of their own (moments.txt, the summary)"));
    keys.push_back(count_key<&AnalysisSettings::moment_periods>(
        "moment_periods", "10 <= moment_periods <= 10000000", "periods of the moments' path, after its burn-in",
        [](std::int64_t n) { return n >= 10 && n <= 10000000; }));
    keys.push_back(count_key<&AnalysisSettings::moment_burn_in>(
        "moment_burn_in", "0 <= moment_burn_in <= 10000000", "periods the moments' path runs before those it keeps",
        [](std::int64_t n) { return n >= 0 && n <= 10000000; }));
    // Written out by hand because real_key reaches only fields of Calibration, and this double
    // belongs to AnalysisSettings.
    KeyDefinition lambda{"hp_lambda", KeyKind::Real, "0 < hp_lambda <= 1e12",
                         "smoothing parameter of the Hodrick-Prescott filter of the moments"};
    lambda.real_in_range = [](double x) { return x > 0.0 && x <= 1e12; };
    lambda.get = [](const RunConfig& c) -> ConfigValue { return c.analyses.hp_lambda; };
    lambda.set = [](RunConfig& c, const ConfigValue& v) { c.analyses.hp_lambda = std::get<double>(v); };
    keys.push_back(lambda);
    keys.push_back(count_key<&AnalysisSettings::irf_periods>(
        "irf_periods", "0 <= irf_periods <= 10000",
        "periods of the impulse responses to a productivity shock (irf.txt, the summary; 0: none)",
        [](std::int64_t n) { return n >= 0 && n <= 10000; }));
    keys.push_back(boolean_key<&AnalysisSettings::distribution>(
        "distribution", "the ergodic distribution over capital and shock (distribution.txt, the summary)"));
}

const char* precision_word(Precision p) {
    return p == Precision::Single ? "single" : "double";
}

const char* format_word(OutputFormat f) {
    return f == OutputFormat::Text ? "text" : f == OutputFormat::Hdf5 ? "hdf5" : "both";
}

// The rule is text for people, and the function beside it decides; a changed bound has to be
// changed in both. A key whose getter can return std::monostate also needs none_means, because
// config_as_toml and config_keys_help append it to a string without testing for null.
std::vector<KeyDefinition> make_keys() {
    std::vector<KeyDefinition> keys = {
        real_key<&Calibration::beta>("beta", "0 < beta < 1", "discount factor", open_unit),
        real_key<&Calibration::alpha>("alpha", "0 < alpha < 1", "capital share of output", open_unit),
        real_key<&Calibration::delta>("delta", "0 < delta <= 1", "depreciation rate",
                                      [](double x) { return x > 0.0 && x <= 1.0; }),
        real_key<&Calibration::theta>("theta", "0 < theta < 1", "weight of consumption in utility (labor model)",
                                      open_unit),
        real_key<&Calibration::tau>("tau", "tau > 0", "relative risk aversion (1: log utility)", positive),
        real_key<&Calibration::rho>("rho", "-1 < rho < 1", "persistence of log productivity",
                                    [](double x) { return std::fabs(x) < 1.0; }),
        real_key<&Calibration::sigma>("sigma", "sigma > 0", "standard deviation of the productivity innovation",
                                      positive),
        real_key<&Calibration::tauchen_width>("tauchen_width", "tauchen_width > 0",
                                              "half-width of the shock grid in standard deviations", positive),
        integer_key<&Calibration::nz>("nz", "2 <= nz <= 10000", "number of productivity states",
                                      [](std::int64_t n) { return n >= 2 && n <= 10000; }),
        integer_key<&Calibration::nk>("nk", "10 <= nk <= 1000000", "number of capital grid points",
                                      [](std::int64_t n) { return n >= 10 && n <= 1000000; }),
        real_key<&Calibration::grid_coverage>("grid_coverage", "0 < grid_coverage < 1",
                                              "the grid spans k_ss times 1 -+ grid_coverage", open_unit),
        real_key<&Calibration::tolerance>("tolerance", "tolerance > 0", "convergence tolerance of every solver loop",
                                          positive),
        real_key<&Calibration::newton_tolerance>("newton_tolerance", "newton_tolerance > 0",
                                                 "step tolerance of the Newton solves", positive),
        integer_key<&Calibration::sim_length>(
            "sim_length", "1 <= sim_length <= 2147483647", "periods of the simulated path",
            [](std::int64_t n) { return n >= 1 && n <= std::numeric_limits<std::int32_t>::max(); }),
    };

    KeyDefinition cap{"max_iterations", KeyKind::Integer, "max_iterations >= 1",
                      "cap on the iterations of each solver loop", "no cap"};
    cap.integer_in_range = [](std::int64_t n) { return n >= 1; };
    cap.get = [](const RunConfig& c) -> ConfigValue {
        // Both branches are spelled as ConfigValue because the conditional operator finds no
        // common type for an integer and std::monostate.
        return c.max_iterations ? ConfigValue{*c.max_iterations} : ConfigValue{std::monostate{}};
    };
    // Setting can only put a cap in place: std::monostate would make std::get throw, so "no cap"
    // is had by not setting the key.
    cap.set = [](RunConfig& c, const ConfigValue& v) { c.max_iterations = std::get<std::int64_t>(v); };
    keys.push_back(cap);

    KeyDefinition memory{"payoff_memory_mb", KeyKind::Integer, "0 <= payoff_memory_mb <= 1048576",
                         "memory in MB for stored period payoffs (vfi_nolabor's sweeps, egm_labor's Bellman steps)"};
    // The bound in force is the constant, while the rule quotes a number as text.
    memory.integer_in_range = [](std::int64_t n) { return n >= 0 && n <= max_payoff_memory_mb; };
    memory.get = [](const RunConfig& c) -> ConfigValue { return c.payoff_memory_mb; };
    memory.set = [](RunConfig& c, const ConfigValue& v) { c.payoff_memory_mb = std::get<std::int64_t>(v); };
    keys.push_back(memory);

    KeyDefinition seed{"seed", KeyKind::Integer, "1 <= seed <= 2147483646", "seed of the simulated path's generator",
                       "from the time of day"};
    // The upper end fits in 32 bits, so the cast in set is exact. 0 is refused rather than taken
    // as "from the time of day", which is the absent value.
    seed.integer_in_range = [](std::int64_t n) { return n >= 1 && n <= 2147483646; };
    seed.get = [](const RunConfig& c) -> ConfigValue {
        return c.seed ? ConfigValue{std::int64_t{*c.seed}} : ConfigValue{std::monostate{}};
    };
    seed.set = [](RunConfig& c, const ConfigValue& v) { c.seed = static_cast<std::int32_t>(std::get<std::int64_t>(v)); };
    keys.push_back(seed);

    KeyDefinition precision{"precision", KeyKind::Text, "\"single\" or \"double\"",
                            "\"single\": real keys rounded to single precision and widened, as the defaults are"};
    precision.text_allowed = [](const std::string& s) { return s == "single" || s == "double"; };
    precision.get = [](const RunConfig& c) -> ConfigValue { return std::string(precision_word(c.precision)); };
    precision.set = [](RunConfig& c, const ConfigValue& v) {
        // Any string but "single" would select double; text_allowed is what keeps a misspelling
        // from getting this far.
        c.precision = std::get<std::string>(v) == "single" ? Precision::Single : Precision::Double;
    };
    keys.push_back(precision);

    KeyDefinition format{"output_format", KeyKind::Text, "\"text\", \"hdf5\" or \"both\"",
                         "the result files: text tables, solution.h5, or both"};
    format.text_allowed = [](const std::string& s) { return s == "text" || s == "hdf5" || s == "both"; };
    format.get = [](const RunConfig& c) -> ConfigValue { return std::string(format_word(c.output_format)); };
    format.set = [](RunConfig& c, const ConfigValue& v) {
        const std::string& s = std::get<std::string>(v);
        c.output_format = s == "text" ? OutputFormat::Text : s == "hdf5" ? OutputFormat::Hdf5 : OutputFormat::Both;
    };
    keys.push_back(format);
    // Added last, so these keys come after the calibration, solver and output keys in every
    // listing.
    add_shock_and_analysis_keys(keys);
    return keys;
}

// Seventeen significant digits bring an IEEE double back to the same bits, at the price of longer
// text: 0.1 comes out as 0.10000000000000001.
std::string real_text(double x) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", x);
    std::string s = buffer;
    // "%.17g" prints 1.0 as "1", which TOML reads as an integer, so it becomes "1.0". A text with
    // a point, an exponent (1e+20) or the letters of nan and inf is a TOML real already.
    if (s.find_first_of(".eni") == std::string::npos) s += ".0";
    return s;
}

// A value as TOML writes it.
std::string value_text(const ConfigValue& value) {
    if (const double* x = std::get_if<double>(&value)) return real_text(*x);
    if (const std::int64_t* n = std::get_if<std::int64_t>(&value)) return std::to_string(*n);
    if (const std::string* s = std::get_if<std::string>(&value)) return "\"" + *s + "\"";
    if (const bool* b = std::get_if<bool>(&value)) return *b ? "true" : "false";
    // Left for std::monostate; config_as_toml and config_keys_help test for it before they call.
    return "";
}

// These words are the "kind" values of the JSON, so changing one changes what its readers have to
// match.
const char* kind_word(KeyKind kind) {
    switch (kind) {
        case KeyKind::Real:
            return "real";
        case KeyKind::Integer:
            return "integer";
        case KeyKind::Text:
            return "text";
        case KeyKind::Boolean:
            return "boolean";
    }
    return "";
}

}  // namespace

const std::vector<KeyDefinition>& config_keys() {
    // A local static is initialised once, on first use, even if several threads call together.
    // Nothing alters the vector afterwards, so the pointers config_key hands out stay valid and
    // belong to the table, not to the caller.
    static const std::vector<KeyDefinition> keys = make_keys();
    return keys;
}

const KeyDefinition* config_key(const std::string& name) {
    for (const KeyDefinition& key : config_keys())
        if (name == key.name) return &key;
    return nullptr;
}

std::string config_as_toml(const RunConfig& config) {
    std::string out;
    for (const KeyDefinition& key : config_keys()) {
        const ConfigValue value = key.get(config);
        // TOML has no null, so an absent value becomes a comment such as "# max_iterations: none
        // (no cap)", and reading the text back leaves the key unset.
        if (std::holds_alternative<std::monostate>(value))
            out += std::string("# ") + key.name + ": none (" + key.none_means + ")\n";
        else
            out += std::string(key.name) + " = " + value_text(value) + "\n";
    }
    return out;
}

ConfigEntries config_entries(const RunConfig& config) {
    ConfigEntries entries;
    // Absent values stay in the list as std::monostate, so there is one entry per key.
    for (const KeyDefinition& key : config_keys()) entries.emplace_back(key.name, key.get(config));
    return entries;
}

std::string config_keys_help() {
    // Defaults are read from a default-constructed RunConfig through the same getters, so none is
    // written a second time in the table.
    const RunConfig defaults;
    std::ostringstream out;
    for (const KeyDefinition& key : config_keys()) {
        const ConfigValue value = key.get(defaults);
        const std::string default_text = std::holds_alternative<std::monostate>(value)
                                             ? std::string("none (") + key.none_means + ")"
                                             : value_text(value);
        // std::snprintf cuts the line at 399 characters and the newline comes last, so the texts
        // of an entry have to fit within that together.
        char buffer[400];
        std::snprintf(buffer, sizeof buffer, "  %-17s %s; default %s; %s\n", key.name, key.meaning,
                      default_text.c_str(), key.rule);
        out << buffer;
    }
    return out.str();
}

std::string config_keys_json() {
    const RunConfig defaults;
    // ordered_json keeps the fields in the order they are assigned; the plain json type would sort
    // them by name.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const KeyDefinition& key : config_keys()) {
        const ConfigValue value = key.get(defaults);
        nlohmann::ordered_json entry;
        entry["name"] = key.name;
        entry["kind"] = kind_word(key.kind);
        std::visit(
            [&entry](const auto& v) {
                // The lambda is compiled for each alternative of the variant, and std::monostate
                // has no conversion to JSON, so if constexpr keeps that assignment from being
                // compiled for it.
                if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::monostate>)
                    entry["default"] = nullptr;
                else
                    entry["default"] = v;
            },
            value);
        // Building a JSON string from a null char pointer would be undefined, hence the test
        // before the conversion.
        entry["none_means"] = key.none_means != nullptr ? nlohmann::ordered_json(key.none_means) : nullptr;
        entry["rule"] = key.rule;
        entry["meaning"] = key.meaning;
        list.push_back(entry);
    }
    return list.dump(1) + "\n";
}

}  // namespace growth
