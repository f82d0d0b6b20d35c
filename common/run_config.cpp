/*
 * Builds the settings of a run from defaults, an optional TOML file and KEY=VALUE assignments, and
 * writes them out again as TOML, as typed entries and as help text. The table in key_specs drives
 * lookup, checking, storing and help. resolve_config first collects the given values by key, later
 * ones replacing earlier ones, and only then does apply check and store them, with the precision
 * ahead of the real keys. config_as_toml and config_entries list the keys by hand, so a new key
 * has to be added there as well as to the table.
 */
#include "common/run_config.hpp"

#include <toml++/toml.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string_view>

namespace growth {

namespace {

enum class Kind { Real, Integer, Text };

// One value as given, before it is checked: the TOML node and where it came from.
struct GivenValue {
    // Tells which of the three values below was filled; the others keep their defaults.
    toml::node_type type = toml::node_type::none;
    double real = 0.0;
    std::int64_t integer = 0;
    std::string text;
    std::string origin;  // "config.toml:3:1" or "--set"
};

// One row of the key table. The kind decides which callbacks apply uses: real_in_range and
// real_field for Real, integer_in_range and set_integer for Integer, set_text for Text. The rest
// stay empty, and calling an empty std::function throws, so a row must fill those of its own kind.
struct KeySpec {
    const char* name;
    Kind kind;
    const char* rule;     // the range, as the error message and --help state it
    const char* meaning;  // for --help
    std::function<bool(double)> real_in_range;
    std::function<bool(std::int64_t)> integer_in_range;
    std::function<double&(RunConfig&)> real_field;
    // A setter rather than a reference, since the integer settings differ in type and some of them
    // can be unset.
    std::function<void(RunConfig&, std::int64_t)> set_integer;
    std::function<bool(RunConfig&, const std::string&)> set_text;  // false: not an allowed word
};

bool open_unit(double x) {
    return x > 0.0 && x < 1.0;
}
bool positive(double x) {
    return x > 0.0;
}

// Built on the first call and kept for the life of the program, so references to its rows stay
// valid. The row order is also the order in which values are applied and help is printed.
const std::vector<KeySpec>& key_specs() {
    static const std::vector<KeySpec> specs = {
        {"beta",
         Kind::Real,
         "0 < beta < 1",
         "discount factor",
         open_unit,
         {},
         [](RunConfig& c) -> double& { return c.calibration.beta; },
         {},
         {}},
        {"alpha",
         Kind::Real,
         "0 < alpha < 1",
         "capital share of output",
         open_unit,
         {},
         [](RunConfig& c) -> double& { return c.calibration.alpha; },
         {},
         {}},
        {"delta",
         Kind::Real,
         "0 < delta <= 1",
         "depreciation rate",
         [](double x) { return x > 0.0 && x <= 1.0; },
         {},
         [](RunConfig& c) -> double& { return c.calibration.delta; },
         {},
         {}},
        {"theta",
         Kind::Real,
         "0 < theta < 1",
         "weight of consumption in utility (labor model)",
         open_unit,
         {},
         [](RunConfig& c) -> double& { return c.calibration.theta; },
         {},
         {}},
        {"tau",
         Kind::Real,
         "tau > 0",
         "relative risk aversion (1: log utility)",
         positive,
         {},
         [](RunConfig& c) -> double& { return c.calibration.tau; },
         {},
         {}},
        {"rho",
         Kind::Real,
         "-1 < rho < 1",
         "persistence of log productivity",
         [](double x) { return std::fabs(x) < 1.0; },
         {},
         [](RunConfig& c) -> double& { return c.calibration.rho; },
         {},
         {}},
        {"sigma",
         Kind::Real,
         "sigma > 0",
         "standard deviation of the productivity innovation",
         positive,
         {},
         [](RunConfig& c) -> double& { return c.calibration.sigma; },
         {},
         {}},
        {"tauchen_width",
         Kind::Real,
         "tauchen_width > 0",
         "half-width of the shock grid in standard deviations",
         positive,
         {},
         [](RunConfig& c) -> double& { return c.calibration.tauchen_width; },
         {},
         {}},
        {"nz",
         Kind::Integer,
         "2 <= nz <= 10000",
         "number of productivity states",
         {},
         [](std::int64_t n) { return n >= 2 && n <= 10000; },
         {},
         [](RunConfig& c, std::int64_t n) { c.calibration.nz = static_cast<std::int32_t>(n); },
         {}},
        {"nk",
         Kind::Integer,
         "10 <= nk <= 1000000",
         "number of capital grid points",
         {},
         [](std::int64_t n) { return n >= 10 && n <= 1000000; },
         {},
         [](RunConfig& c, std::int64_t n) { c.calibration.nk = static_cast<std::int32_t>(n); },
         {}},
        {"grid_coverage",
         Kind::Real,
         "0 < grid_coverage < 1",
         "the grid spans k_ss times 1 -+ grid_coverage",
         open_unit,
         {},
         [](RunConfig& c) -> double& { return c.calibration.grid_coverage; },
         {},
         {}},
        {"tolerance",
         Kind::Real,
         "tolerance > 0",
         "convergence tolerance of every solver loop",
         positive,
         {},
         [](RunConfig& c) -> double& { return c.calibration.tolerance; },
         {},
         {}},
        {"newton_tolerance",
         Kind::Real,
         "newton_tolerance > 0",
         "step tolerance of the Newton solves",
         positive,
         {},
         [](RunConfig& c) -> double& { return c.calibration.newton_tolerance; },
         {},
         {}},
        {"sim_length",
         Kind::Integer,
         "1 <= sim_length <= 2147483647",
         "periods of the simulated path",
         {},
         [](std::int64_t n) { return n >= 1 && n <= std::numeric_limits<std::int32_t>::max(); },
         {},
         [](RunConfig& c, std::int64_t n) { c.calibration.sim_length = static_cast<std::int32_t>(n); },
         {}},
        {"max_iterations",
         Kind::Integer,
         "max_iterations >= 1",
         "cap on the iterations of each solver loop",
         {},
         [](std::int64_t n) { return n >= 1; },
         {},
         [](RunConfig& c, std::int64_t n) { c.max_iterations = n; },
         {}},
        {"payoff_memory_mb",
         Kind::Integer,
         "0 <= payoff_memory_mb <= 1048576",
         "memory in MB for the stored period payoffs of the labor programs",
         {},
         [](std::int64_t n) { return n >= 0 && n <= max_payoff_memory_mb; },
         {},
         [](RunConfig& c, std::int64_t n) { c.payoff_memory_mb = n; },
         {}},
        {"seed",
         Kind::Integer,
         "1 <= seed <= 2147483646",
         "seed of the simulated path's generator",
         {},
         [](std::int64_t n) { return n >= 1 && n <= 2147483646; },
         {},
         [](RunConfig& c, std::int64_t n) { c.seed = static_cast<std::int32_t>(n); },
         {}},
        {"precision",
         Kind::Text,
         "\"single\" or \"double\"",
         "\"single\": real keys rounded to single precision and widened, as the defaults are",
         {},
         {},
         {},
         {},
         [](RunConfig& c, const std::string& s) {
             // The comparison is case-sensitive, and an unknown word is refused before the
             // configuration is touched.
             if (s != "single" && s != "double") return false;
             c.precision = s == "single" ? Precision::Single : Precision::Double;
             return true;
         }},
        {"output_format",
         Kind::Text,
         "\"text\", \"hdf5\" or \"both\"",
         "the result files: text tables, solution.h5, or both",
         {},
         {},
         {},
         {},
         [](RunConfig& c, const std::string& s) {
             if (s == "text")
                 c.output_format = OutputFormat::Text;
             else if (s == "hdf5")
                 c.output_format = OutputFormat::Hdf5;
             else if (s == "both")
                 c.output_format = OutputFormat::Both;
             else
                 return false;
             return true;
         }},
    };
    return specs;
}

// The number of single-character insertions, deletions and replacements that turn a into b,
// computed with one row of the usual table. After pass i, row[j] is the distance between the first
// i characters of a and the first j of b.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    // From an empty prefix of a, reaching j characters takes j insertions.
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Keeps the upper-left entry of the table, which the assignment to row would otherwise
        // destroy before it is used.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            // The three candidates are dropping a character of a, inserting one of b, and keeping
            // or replacing the current one.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// Returns the row with exactly this name or throws with the nearest name as a suggestion: "bta" is
// one edit from "beta" and two from "tau", so "beta" is offered. read_file and read_set call it
// only for the exception, to refuse a bad key while its origin is at hand.
const KeySpec& find_key(const std::string& name, const std::string& origin) {
    const std::vector<KeySpec>& specs = key_specs();
    for (const KeySpec& k : specs)
        if (name == k.name) return k;
    const KeySpec* nearest = &specs.front();
    // The strict comparison lets the earlier row win a tie.
    for (const KeySpec& k : specs)
        if (edit_distance(name, k.name) < edit_distance(name, nearest->name)) nearest = &k;
    throw ConfigError(origin + ": unknown key '" + name + "' (did you mean '" + nearest->name + "'?)");
}

std::string where(const toml::source_region& source, const std::string& file) {
    return file + ":" + std::to_string(source.begin.line) + ":" + std::to_string(source.begin.column);
}

// Each as_ call gives a null pointer when the node has another type, so at most one value is
// filled. For a boolean, an array or a table none is, and apply later refuses the recorded type.
GivenValue given_value(const toml::node& node, std::string origin) {
    GivenValue v;
    v.type = node.type();
    v.origin = std::move(origin);
    if (auto r = node.as_floating_point()) v.real = r->get();
    if (auto i = node.as_integer()) v.integer = i->get();
    if (auto s = node.as_string()) v.text = s->get();
    return v;
}

const char* kind_name(Kind kind) {
    switch (kind) {
        case Kind::Real:
            return "a real number";
        case Kind::Integer:
            return "an integer";
        case Kind::Text:
            return "a string";
    }
    return "";
}

// A real key's value: single precision widened, or as written.
double chosen_real(double x, Precision precision) {
    // For example, 0.1 becomes about 0.10000000149 in single precision and stays the nearest
    // double otherwise.
    return precision == Precision::Single ? static_cast<double>(static_cast<float>(x)) : x;
}

// Checks one given value against its row and stores it. config.precision must already be final
// when a real key arrives here, because it decides the rounding. Each failure throws before the
// field is written.
void apply(RunConfig& config, const KeySpec& key, const GivenValue& v) {
    const std::string name = key.name;
    // Both helpers always throw, so the code after a call to them runs only for an acceptable
    // value.
    const auto wrong_type = [&] {
        throw ConfigError(v.origin + ": key '" + name + "' must be " + kind_name(key.kind));
    };
    const auto out_of_range = [&] { throw ConfigError(v.origin + ": key '" + name + "' out of range: " + key.rule); };
    switch (key.kind) {
        case Kind::Real: {
            // A real key also takes an integer, so "tau = 2" is stored as 2.0. The reverse does
            // not hold: an integer key refuses 41.0.
            double x = 0.0;
            if (v.type == toml::node_type::floating_point)
                x = v.real;
            else if (v.type == toml::node_type::integer)
                x = static_cast<double>(v.integer);
            else
                wrong_type();
            // TOML has inf and nan as ordinary floats, and infinity would pass a rule such as "tau
            // > 0", so they are refused before the range test.
            if (!std::isfinite(x)) throw ConfigError(v.origin + ": key '" + name + "' must be a finite number");
            x = chosen_real(x, config.precision);
            // The range is tested on the rounded value, the one the run will use: 0.99999999999
            // rounds to 1 in single precision and is then refused for beta.
            if (!key.real_in_range(x)) out_of_range();
            key.real_field(config) = x;
            break;
        }
        case Kind::Integer:
            if (v.type != toml::node_type::integer) wrong_type();
            // Must come before set_integer, which for several keys narrows to 32 bits; the range
            // guarantees that the value fits.
            if (!key.integer_in_range(v.integer)) out_of_range();
            key.set_integer(config, v.integer);
            break;
        case Kind::Text:
            if (v.type != toml::node_type::string) wrong_type();
            if (!key.set_text(config, v.text)) out_of_range();
            break;
    }
}

// Only top-level keys are read. A section header such as [model] therefore counts as a key called
// "model" and is refused as unknown.
void read_file(const std::filesystem::path& file, std::map<std::string, GivenValue>& given) {
    const std::string name = file.string();
    toml::table table;
    try {
        table = toml::parse_file(name);
    } catch (const toml::parse_error& error) {
        const toml::source_region& source = error.source();
        if (source.begin.line == 0) throw ConfigError(name + ": cannot be read: " + std::string(error.description()));
        throw ConfigError(where(source, name) + ": malformed TOML: " + std::string(error.description()));
    }
    for (const auto& [key, node] : table) {
        const std::string origin = where(node.source(), name);
        const std::string key_name(key.str());
        find_key(key_name, origin);
        given[key_name] = given_value(node, origin);
    }
}

// KEY=VALUE, VALUE a TOML value (1.5, 41, "double") or a bare word (double).
void read_set(const std::string& assignment, std::map<std::string, GivenValue>& given) {
    const std::string origin = "--set " + assignment;
    // The first '=' separates key and value, and nothing is trimmed: "nz =41" gives the key "nz "
    // with a blank, which is unknown.
    const std::size_t eq = assignment.find('=');
    if (eq == std::string::npos || eq == 0) throw ConfigError(origin + ": expected KEY=VALUE");
    std::string key = assignment.substr(0, eq);
    const std::string value = assignment.substr(eq + 1);
    find_key(key, origin);
    toml::table parsed;
    try {
        // Wrapping the value in a one-line document gives it the same types as in a file: 41 is an
        // integer, 1.5 a float and "double" in quotes a string.
        parsed = toml::parse("v = " + value);
    } catch (const toml::parse_error&) {
        // Without quotes, double is not a TOML value, so a plain word is taken as a string. An
        // empty value is not a word and is refused. Something like 12abc passes here as a string,
        // and apply then rejects it for a number key.
        const bool word = !value.empty() && std::all_of(value.begin(), value.end(), [](char ch) {
            return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-';
        });
        if (!word) throw ConfigError(origin + ": the value of key '" + key + "' is not a TOML value");
        parsed = toml::table{{"v", value}};
    }
    // Both ways of filling the table define "v", so the lookup finds a node. Assigning by key
    // replaces a value from the file or from an earlier assignment.
    given[key] = given_value(*parsed.get("v"), origin);
}

// Seventeen significant digits are enough to read back the identical double.
std::string real_text(double x) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", x);
    std::string s = buffer;
    // A result without a point, an exponent or the letters of inf and nan would read back as a
    // TOML integer, so 2 is written as "2.0" while 1e+22 stays as it is.
    if (s.find_first_of(".eni") == std::string::npos) s += ".0";
    return s;
}

}  // namespace

// The file is read first and the assignments follow in order, so the last one given for a key
// wins. A replaced value is not checked for type or range: nz = 1 in the file does no harm if an
// assignment sets nz to 41. Its key name must still be known.
RunConfig resolve_config(const std::optional<std::filesystem::path>& file, const std::vector<std::string>& sets,
                         const RunConfig& defaults) {
    std::map<std::string, GivenValue> given;
    if (file) read_file(*file, given);
    for (const std::string& s : sets) read_set(s, given);

    // Keys that were not given keep the default exactly, without passing through the rounding for
    // single precision.
    RunConfig config = defaults;
    // The precision decides how every real key is taken, so it comes first.
    if (const auto p = given.find("precision"); p != given.end()) apply(config, find_key("precision", ""), p->second);
    // Follows the table and not the order of the input, so with several bad values the one whose
    // row comes first is reported.
    for (const KeySpec& key : key_specs()) {
        if (std::string_view(key.name) == "precision") continue;
        if (const auto v = given.find(key.name); v != given.end()) apply(config, key, v->second);
    }
    return config;
}

// The text can be read back as a configuration file. Real values already rounded to single
// precision survive that unchanged, since rounding them again gives the same number.
std::string config_as_toml(const RunConfig& config) {
    std::ostringstream out;
    const Calibration& c = config.calibration;
    out << "beta = " << real_text(c.beta) << "\n";
    out << "alpha = " << real_text(c.alpha) << "\n";
    out << "delta = " << real_text(c.delta) << "\n";
    out << "theta = " << real_text(c.theta) << "\n";
    out << "tau = " << real_text(c.tau) << "\n";
    out << "rho = " << real_text(c.rho) << "\n";
    out << "sigma = " << real_text(c.sigma) << "\n";
    out << "tauchen_width = " << real_text(c.tauchen_width) << "\n";
    out << "nz = " << c.nz << "\n";
    out << "nk = " << c.nk << "\n";
    out << "grid_coverage = " << real_text(c.grid_coverage) << "\n";
    out << "tolerance = " << real_text(c.tolerance) << "\n";
    out << "newton_tolerance = " << real_text(c.newton_tolerance) << "\n";
    out << "sim_length = " << c.sim_length << "\n";
    // TOML has no null, so an unset value is written as a comment, which leaves the key out when
    // the text is read. config_keys_help relies on the shape "# name: text" of these lines.
    if (config.max_iterations)
        out << "max_iterations = " << *config.max_iterations << "\n";
    else
        out << "# max_iterations: none (no cap)\n";
    out << "payoff_memory_mb = " << config.payoff_memory_mb << "\n";
    if (config.seed)
        out << "seed = " << *config.seed << "\n";
    else
        out << "# seed: none (from the time of day)\n";
    out << "precision = \"" << (config.precision == Precision::Single ? "single" : "double") << "\"\n";
    const char* format = config.output_format == OutputFormat::Text   ? "text"
                         : config.output_format == OutputFormat::Hdf5 ? "hdf5"
                                                                      : "both";
    out << "output_format = \"" << format << "\"\n";
    return out.str();
}

// The same settings as typed values instead of text. Integers are widened to 64 bits, and an unset
// max_iterations or seed appears as a string, so a reader must be ready for either type under
// those two keys.
ConfigEntries config_entries(const RunConfig& config) {
    const Calibration& c = config.calibration;
    ConfigEntries e = {
        {"beta", c.beta},
        {"alpha", c.alpha},
        {"delta", c.delta},
        {"theta", c.theta},
        {"tau", c.tau},
        {"rho", c.rho},
        {"sigma", c.sigma},
        {"tauchen_width", c.tauchen_width},
        {"nz", std::int64_t{c.nz}},
        {"nk", std::int64_t{c.nk}},
        {"grid_coverage", c.grid_coverage},
        {"tolerance", c.tolerance},
        {"newton_tolerance", c.newton_tolerance},
        {"sim_length", std::int64_t{c.sim_length}},
    };
    e.emplace_back("max_iterations",
                   config.max_iterations ? ConfigValue{*config.max_iterations} : ConfigValue{std::string("none")});
    e.emplace_back("payoff_memory_mb", config.payoff_memory_mb);
    e.emplace_back("seed",
                   config.seed ? ConfigValue{std::int64_t{*config.seed}} : ConfigValue{std::string("time of day")});
    e.emplace_back("precision", std::string(config.precision == Precision::Single ? "single" : "double"));
    const char* format = config.output_format == OutputFormat::Text   ? "text"
                         : config.output_format == OutputFormat::Hdf5 ? "hdf5"
                                                                      : "both";
    e.emplace_back("output_format", std::string(format));
    return e;
}

// Takes the defaults from the text that config_as_toml prints for a default RunConfig, so the help
// cannot drift from the real defaults.
std::string config_keys_help() {
    const RunConfig defaults;
    const std::string printed = config_as_toml(defaults);
    std::map<std::string, std::string> default_of;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t eq = line.find(" = ");
        // The comment form is tested first. For "# seed: none (from the time of day)" the colon is
        // at index 6, so the name is the 4 characters from index 2 and the value starts at index
        // 8.
        if (line.rfind("# ", 0) == 0) {
            const std::size_t colon = line.find(':');
            default_of[line.substr(2, colon - 2)] = line.substr(colon + 2);
        } else if (eq != std::string::npos) {
            default_of[line.substr(0, eq)] = line.substr(eq + 3);
        }
    }
    std::ostringstream out;
    for (const KeySpec& k : key_specs()) {
        char buffer[400];
        // The longest names have 16 characters, so a column of 17 keeps the meanings aligned.
        // snprintf cuts a line at 399 characters, which would also lose its newline, so a row's
        // texts must stay well below that.
        std::snprintf(buffer, sizeof buffer, "  %-17s %s; default %s; %s\n", k.name, k.meaning,
                      default_of[k.name].c_str(), k.rule);
        out << buffer;
    }
    return out.str();
}

}  // namespace growth
