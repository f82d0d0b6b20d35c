#include "common/run_config.hpp"

#include "common/shock_settings.hpp"
#include "common/whole_file.hpp"

#include <toml++/toml.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <limits>
#include <map>
#include <sstream>
#include <string_view>

namespace growth {

namespace {

// No configuration comes near these; a file beyond them is not one.
constexpr std::size_t max_config_bytes = std::size_t{1} << 20;
constexpr std::size_t max_key_depth = 64;

// One value as given, before it is checked: the TOML node and where it came from.
struct GivenValue {
    toml::node_type type = toml::node_type::none;
    double real = 0.0;
    std::int64_t integer = 0;
    std::string text;
    bool boolean = false;
    std::string origin;  // "config.toml:3:1" or "--set"
};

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

// The known key an unknown name most likely means: one a slip of a few
// letters away, or one that contains it; none when nothing is close.
const KeyDefinition* likely_key(const std::string& name) {
    const std::vector<KeyDefinition>& keys = config_keys();
    const KeyDefinition* nearest = &keys.front();
    for (const KeyDefinition& k : keys)
        if (edit_distance(name, k.name) < edit_distance(name, nearest->name)) nearest = &k;
    if (edit_distance(name, nearest->name) <= std::max<std::size_t>(1, name.size() / 3)) return nearest;
    if (name.size() >= 2)
        for (const KeyDefinition& k : keys)
            if (std::string_view(k.name).find(name) != std::string_view::npos) return &k;
    return nullptr;
}

const KeyDefinition& find_key(const std::string& name, const std::string& origin) {
    if (const KeyDefinition* key = config_key(name)) return *key;
    if (const KeyDefinition* likely = likely_key(name))
        throw ConfigError(origin + ": unknown key '" + name + "' (did you mean '" + likely->name + "'?)");
    throw ConfigError(origin + ": unknown key '" + name + "' (--help lists the keys)");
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
    if (auto b = node.as_boolean()) v.boolean = b->get();
    return v;
}

const char* kind_name(KeyKind kind) {
    switch (kind) {
        case KeyKind::Real:
            return "a real number";
        case KeyKind::Integer:
            return "an integer";
        case KeyKind::Text:
            return "a string";
        case KeyKind::Boolean:
            return "true or false";
    }
    return "";
}

// A real key's value: single precision widened, or as written.
double chosen_real(double x, Precision precision) {
    // For example, 0.1 becomes about 0.10000000149 in single precision and stays the nearest
    // double otherwise.
    return precision == Precision::Single ? static_cast<double>(static_cast<float>(x)) : x;
}

void apply(RunConfig& config, const KeyDefinition& key, const GivenValue& v) {
    const std::string name = key.name;
    const auto wrong_type = [&] {
        throw ConfigError(v.origin + ": key '" + name + "' must be " + kind_name(key.kind));
    };
    const auto out_of_range = [&] { throw ConfigError(v.origin + ": key '" + name + "' out of range: " + key.rule); };
    switch (key.kind) {
        case KeyKind::Real: {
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
            key.set(config, x);
            break;
        }
        case KeyKind::Integer:
            if (v.type != toml::node_type::integer) wrong_type();
            if (!key.integer_in_range(v.integer)) out_of_range();
            key.set(config, v.integer);
            break;
        case KeyKind::Text:
            if (v.type != toml::node_type::string) wrong_type();
            if (!key.text_allowed(v.text)) out_of_range();
            key.set(config, v.text);
            break;
        case KeyKind::Boolean:
            if (v.type != toml::node_type::boolean) wrong_type();
            key.set(config, v.boolean);
            break;
    }
}

// The file's text, read whole: a folder, an unreadable file or one far larger
// than any configuration is refused before the parser sees it.
std::string file_text(const std::filesystem::path& file) {
    const std::string name = file.string();
    WholeFile read = read_whole_file(file, max_config_bytes);
    switch (read.fault) {
        case WholeFile::Fault::None:
            return std::move(read.text);
        case WholeFile::Fault::Folder:
            throw ConfigError(name + ": cannot be read: it is a folder");
        case WholeFile::Fault::CannotOpen:
            throw ConfigError(name + ": cannot be read: " + read.reason);
        case WholeFile::Fault::TooLarge:
            throw ConfigError(name + ": more than " + std::to_string(max_config_bytes / 1024) +
                              " KiB, which no configuration needs");
        case WholeFile::Fault::CannotRead:
            break;
    }
    throw ConfigError(name + ": cannot be read");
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
        if (node.is_table() && config_key(key_name) == nullptr)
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
        // A word, or a file name (shock_file=chains/ar1.toml).
        const bool word = !value.empty() && std::all_of(value.begin(), value.end(), [](char ch) {
            return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-' || ch == '.' || ch == '/';
        });
        if (!word) throw ConfigError(origin + ": the value of key '" + key + "' is not a TOML value");
        parsed = toml::table{{"v", value}};
    }
    given[key] = given_value(*parsed.get("v"), origin);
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
    for (const KeyDefinition& key : config_keys()) {
        if (std::string_view(key.name) == "precision") continue;
        if (const auto v = given.find(key.name); v != given.end()) apply(config, key, v->second);
    }
    const auto shock_file = given.find("shock_file");
    const bool file_from_config = shock_file != given.end() && shock_file->second.origin.rfind("--set", 0) != 0;
    settle_shock_process(config, given.count("nz") != 0,
                         file_from_config ? file->parent_path() : std::filesystem::path());
    return config;
}

}  // namespace growth
