#include "common/run_config.hpp"

#include <toml++/toml.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string_view>

namespace growth {

namespace {

// No configuration comes near these; a file beyond them is not one.
constexpr std::size_t max_config_bytes = std::size_t{1} << 20;
constexpr std::size_t max_key_depth = 64;

enum class Kind { Real, Integer, Text };

// One value as given, before it is checked: the TOML node and where it came from.
struct GivenValue {
    toml::node_type type = toml::node_type::none;
    double real = 0.0;
    std::int64_t integer = 0;
    std::string text;
    std::string origin;  // "config.toml:3:1" or "--set"
};

struct KeySpec {
    const char* name;
    Kind kind;
    const char* rule;     // the range, as the error message and --help state it
    const char* meaning;  // for --help
    std::function<bool(double)> real_in_range;
    std::function<bool(std::int64_t)> integer_in_range;
    std::function<double&(RunConfig&)> real_field;
    std::function<void(RunConfig&, std::int64_t)> set_integer;
    std::function<bool(RunConfig&, const std::string&)> set_text;  // false: not an allowed word
};

bool open_unit(double x) {
    return x > 0.0 && x < 1.0;
}
bool positive(double x) {
    return x > 0.0;
}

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
         "memory in MB for stored period payoffs (vfi_nolabor's sweeps, egm_labor's Bellman steps)",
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

std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// The known key an unknown name most likely means: one a slip of a few
// letters away, or one that contains it; none when nothing is close.
const KeySpec* likely_key(const std::string& name) {
    const std::vector<KeySpec>& specs = key_specs();
    const KeySpec* nearest = &specs.front();
    for (const KeySpec& k : specs)
        if (edit_distance(name, k.name) < edit_distance(name, nearest->name)) nearest = &k;
    if (edit_distance(name, nearest->name) <= std::max<std::size_t>(1, name.size() / 3)) return nearest;
    if (name.size() >= 2)
        for (const KeySpec& k : specs)
            if (std::string_view(k.name).find(name) != std::string_view::npos) return &k;
    return nullptr;
}

const KeySpec& find_key(const std::string& name, const std::string& origin) {
    for (const KeySpec& k : key_specs())
        if (name == k.name) return k;
    if (const KeySpec* likely = likely_key(name))
        throw ConfigError(origin + ": unknown key '" + name + "' (did you mean '" + likely->name + "'?)");
    throw ConfigError(origin + ": unknown key '" + name + "' (--help lists the keys)");
}

bool known_key(const std::string& name) {
    for (const KeySpec& k : key_specs())
        if (name == k.name) return true;
    return false;
}

// Control characters shown as escapes, so that a message stays one line.
std::string printable(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        if (ch == '\n')
            out += "\\n";
        else if (ch == '\r')
            out += "\\r";
        else if (std::iscntrl(static_cast<unsigned char>(ch))) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned char>(ch));
            out += code;
        } else
            out += ch;
    }
    return out;
}

std::string where(const toml::source_region& source, const std::string& file) {
    return file + ":" + std::to_string(source.begin.line) + ":" + std::to_string(source.begin.column);
}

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
    return precision == Precision::Single ? static_cast<double>(static_cast<float>(x)) : x;
}

void apply(RunConfig& config, const KeySpec& key, const GivenValue& v) {
    const std::string name = key.name;
    const auto wrong_type = [&] {
        throw ConfigError(v.origin + ": key '" + name + "' must be " + kind_name(key.kind));
    };
    const auto out_of_range = [&] { throw ConfigError(v.origin + ": key '" + name + "' out of range: " + key.rule); };
    switch (key.kind) {
        case Kind::Real: {
            double x = 0.0;
            if (v.type == toml::node_type::floating_point)
                x = v.real;
            else if (v.type == toml::node_type::integer)
                x = static_cast<double>(v.integer);
            else
                wrong_type();
            if (!std::isfinite(x)) throw ConfigError(v.origin + ": key '" + name + "' must be a finite number");
            // The value the run would use, checked as that: single precision
            // turns a value beyond its range into an infinity.
            x = chosen_real(x, config.precision);
            if (!std::isfinite(x))
                throw ConfigError(v.origin + ": key '" + name +
                                  "' must be a finite number in single precision (at most 3.4e38), or set "
                                  "precision = \"double\"");
            if (!key.real_in_range(x)) out_of_range();
            key.real_field(config) = x;
            break;
        }
        case Kind::Integer:
            if (v.type != toml::node_type::integer) wrong_type();
            if (!key.integer_in_range(v.integer)) out_of_range();
            key.set_integer(config, v.integer);
            break;
        case Kind::Text:
            if (v.type != toml::node_type::string) wrong_type();
            if (!key.set_text(config, v.text)) out_of_range();
            break;
    }
}

// The file's text, read whole: a folder, an unreadable file or one far larger
// than any configuration is refused before the parser sees it.
std::string file_text(const std::filesystem::path& file) {
    const std::string name = file.string();
    std::error_code error;
    if (std::filesystem::is_directory(file, error)) throw ConfigError(name + ": cannot be read: it is a folder");
    std::FILE* stream = std::fopen(name.c_str(), "rb");
    if (stream == nullptr) throw ConfigError(name + ": cannot be read: " + std::strerror(errno));
    std::string text;
    char buffer[1 << 14];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
        text.append(buffer, got);
        if (text.size() > max_config_bytes) {
            std::fclose(stream);
            throw ConfigError(name + ": more than " + std::to_string(max_config_bytes / 1024) +
                              " KiB, which no configuration needs");
        }
    }
    const bool failed = std::ferror(stream) != 0;
    std::fclose(stream);
    if (failed) throw ConfigError(name + ": cannot be read");
    return text;
}

// The deepest nesting of dotted keys and table names on one line (the dots
// outside strings and comments that do not sit between two digits). The
// parser builds one table per level, and a file of thousands of levels would
// exhaust the stack; every key of this program is at the top level.
void check_key_depth(const std::string& text, const std::string& name) {
    std::size_t line = 1, dots = 0;
    char quote = 0;        // the quote of the string being read, 0 outside one
    bool triple = false;   // a multi-line string, closed by three quotes
    bool comment = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char ch = text[at];
        if (ch == '\n') {
            ++line;
            dots = 0;
            comment = false;
            if (!triple) quote = 0;
            continue;
        }
        if (comment) continue;
        const bool three = at + 2 < text.size() && text[at + 1] == ch && text[at + 2] == ch;
        if (quote != 0) {
            if (ch == '\\' && quote == '"')
                ++at;
            else if (ch == quote && (!triple || three)) {
                if (triple) at += 2;
                quote = 0;
                triple = false;
            }
            continue;
        }
        if (ch == '"' || ch == '\'') {
            quote = ch;
            triple = three;
            if (three) at += 2;
        } else if (ch == '#') {
            comment = true;
        } else if (ch == '.') {
            const bool digit_before = at > 0 && std::isdigit(static_cast<unsigned char>(text[at - 1]));
            const bool digit_after = at + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[at + 1]));
            if (!(digit_before && digit_after) && ++dots > max_key_depth)
                throw ConfigError(name + ":" + std::to_string(line) + ": keys nested more than " +
                                  std::to_string(max_key_depth) + " levels deep; every key is at the top level");
        }
    }
}

void read_file(const std::filesystem::path& file, std::map<std::string, GivenValue>& given) {
    const std::string name = file.string();
    const std::string text = file_text(file);
    check_key_depth(text, name);
    toml::table table;
    try {
        table = toml::parse(text, name);
    } catch (const toml::parse_error& error) {
        const toml::source_region& source = error.source();
        if (source.begin.line == 0) throw ConfigError(name + ": cannot be read: " + std::string(error.description()));
        throw ConfigError(where(source, name) + ": malformed TOML: " + std::string(error.description()));
    }
    for (const auto& [key, node] : table) {
        const std::string origin = where(node.source(), name);
        const std::string key_name(key.str());
        if (node.is_table() && !known_key(key_name))
            throw ConfigError(origin + ": unknown table '[" + key_name +
                              "]': the keys are not grouped in tables, every key is at the top level of the "
                              "file (--help lists them)");
        find_key(key_name, origin);
        given[key_name] = given_value(node, origin);
    }
}

// KEY=VALUE, VALUE a TOML value (1.5, 41, "double") or a bare word (double).
void read_set(const std::string& assignment, std::map<std::string, GivenValue>& given) {
    // One key, one value: a line break would let the parser read a second
    // assignment, or drop what follows it.
    for (const char ch : assignment)
        if (std::iscntrl(static_cast<unsigned char>(ch)) && ch != '\t')
            throw ConfigError("--set: '" + printable(assignment) +
                              "' holds a line break or another control character; give one KEY=VALUE per --set");
    const std::string origin = "--set " + assignment;
    const std::size_t eq = assignment.find('=');
    if (eq == std::string::npos || eq == 0) throw ConfigError(origin + ": expected KEY=VALUE");
    std::string key = assignment.substr(0, eq);
    const std::string value = assignment.substr(eq + 1);
    find_key(key, origin);
    toml::table parsed;
    try {
        parsed = toml::parse("v = " + value);
    } catch (const toml::parse_error&) {
        const bool word = !value.empty() && std::all_of(value.begin(), value.end(), [](char ch) {
            return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-';
        });
        if (!word) throw ConfigError(origin + ": the value of key '" + key + "' is not a TOML value");
        parsed = toml::table{{"v", value}};
    }
    given[key] = given_value(*parsed.get("v"), origin);
}

std::string real_text(double x) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", x);
    std::string s = buffer;
    if (s.find_first_of(".eni") == std::string::npos) s += ".0";
    return s;
}

}  // namespace

RunConfig resolve_config(const std::optional<std::filesystem::path>& file, const std::vector<std::string>& sets,
                         const RunConfig& defaults) {
    std::map<std::string, GivenValue> given;
    if (file) read_file(*file, given);
    for (const std::string& s : sets) read_set(s, given);

    RunConfig config = defaults;
    // The precision decides how every real key is taken, so it comes first.
    if (const auto p = given.find("precision"); p != given.end()) apply(config, find_key("precision", ""), p->second);
    for (const KeySpec& key : key_specs()) {
        if (std::string_view(key.name) == "precision") continue;
        if (const auto v = given.find(key.name); v != given.end()) apply(config, key, v->second);
    }
    return config;
}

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
    e.emplace_back("max_iterations", config.max_iterations ? ConfigValue{*config.max_iterations} : ConfigValue{std::monostate{}});
    e.emplace_back("payoff_memory_mb", config.payoff_memory_mb);
    e.emplace_back("seed", config.seed ? ConfigValue{std::int64_t{*config.seed}} : ConfigValue{std::monostate{}});
    e.emplace_back("precision", std::string(config.precision == Precision::Single ? "single" : "double"));
    const char* format = config.output_format == OutputFormat::Text   ? "text"
                         : config.output_format == OutputFormat::Hdf5 ? "hdf5"
                                                                      : "both";
    e.emplace_back("output_format", std::string(format));
    return e;
}

std::string config_keys_help() {
    const RunConfig defaults;
    const std::string printed = config_as_toml(defaults);
    std::map<std::string, std::string> default_of;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t eq = line.find(" = ");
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
        std::snprintf(buffer, sizeof buffer, "  %-17s %s; default %s; %s\n", k.name, k.meaning,
                      default_of[k.name].c_str(), k.rule);
        out << buffer;
    }
    return out.str();
}

}  // namespace growth
