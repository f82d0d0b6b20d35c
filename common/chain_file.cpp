/*
 * Reads a chain of states and transition probabilities from a TOML file and accepts it only after
 * checking it in stages. The text is read under a size limit and parsed, its keys are checked, and
 * its arrays become vectors of doubles. The shape is checked before the rows are copied into a
 * table, and chain_fault then checks the values. The checks of shape and values return the first
 * fault as text, or nothing for a good chain; read_chain_file turns such a text into a
 * ChainFileError. Positions in messages count from 1.
 */
#include "common/chain_file.hpp"

#include "common/whole_file.hpp"

#include <toml++/toml.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace growth {

namespace {

// A chain of the largest size takes about 2 GB as text; a file far beyond
// what a chain of a few thousand states needs is refused before it is parsed.
constexpr std::size_t max_chain_file_bytes = std::size_t{64} << 20;

// The shortest of 15 to 17 significant digits that reads back as x.
std::string number_text(double x) {
    // 0.1 already reads back at 15 digits, while the double 0.1 + 0.2 needs all 17
    // (0.30000000000000004). Seventeen suffice for any finite double; a NaN equals nothing, so it
    // simply leaves the loop with its last text. The longest result, sign and exponent included,
    // fits in 32 characters.
    char buffer[32];
    for (int digits = 15; digits <= 17; ++digits) {
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, x);
        if (std::strtod(buffer, nullptr) == x) break;
    }
    return buffer;
}

std::string short_text(double x) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3g", x);
    return buffer;
}

std::string file_text(const std::filesystem::path& file) {
    WholeFile read = read_whole_file(file, max_chain_file_bytes);
    switch (read.fault) {
        case WholeFile::Fault::None:
            // A member of a local is not moved by a plain return; the explicit move saves copying
            // up to 64 MiB.
            return std::move(read.text);
        case WholeFile::Fault::Folder:
            throw ChainFileError("cannot be read: it is a folder");
        case WholeFile::Fault::CannotOpen:
            throw ChainFileError("cannot be read: " + read.reason);
        case WholeFile::Fault::TooLarge:
            throw ChainFileError("more than " + std::to_string(max_chain_file_bytes >> 20) +
                                 " MiB, far more than a chain of " + std::to_string(max_chain_states) +
                                 " states needs");
        case WholeFile::Fault::CannotRead:
            // Leaves the switch for the general message below, which also ends the function for a
            // value without a case.
            break;
    }
    throw ChainFileError("cannot be read");
}

// A TOML number (an integer or a real) as a double.
std::optional<double> number_of(const toml::node& node) {
    // Integers are taken too, so a row may be written [1, 0]. TOML's inf and nan are reals and
    // pass here; chain_fault refuses them later.
    if (const auto* real = node.as_floating_point()) return real->get();
    if (const auto* integer = node.as_integer()) return static_cast<double>(integer->get());
    return std::nullopt;
}

const toml::array& array_named(const toml::table& table, const char* name) {
    // The array returned belongs to the table, which must outlive the reference.
    const toml::node* node = table.get(name);
    if (node == nullptr) throw ChainFileError(std::string("no '") + name + "' array");
    const toml::array* array = node->as_array();
    if (array == nullptr) throw ChainFileError(std::string("'") + name + "' is not an array");
    return *array;
}

std::vector<double> states_of(const toml::array& array) {
    std::vector<double> states;
    for (std::size_t i = 0; i < array.size(); ++i) {
        const std::optional<double> x = number_of(array[i]);
        if (!x) throw ChainFileError("state " + std::to_string(i + 1) + " is not a number");
        states.push_back(*x);
    }
    return states;
}

// Rows as given; their lengths are checked by chain_fault.
std::vector<std::vector<double>> rows_of(const toml::array& array) {
    std::vector<std::vector<double>> rows;
    for (std::size_t j = 0; j < array.size(); ++j) {
        // A flat transition such as [0.9, 0.1] ends here, as its first element is a number and not
        // a row.
        const toml::array* row = array[j].as_array();
        if (row == nullptr) throw ChainFileError("transition row " + std::to_string(j + 1) + " is not an array");
        std::vector<double> values;
        for (std::size_t m = 0; m < row->size(); ++m) {
            const std::optional<double> x = number_of((*row)[m]);
            if (!x)
                throw ChainFileError("transition row " + std::to_string(j + 1) + ", column " + std::to_string(m + 1) +
                                     " is not a number");
            values.push_back(*x);
        }
        rows.push_back(std::move(values));
    }
    return rows;
}

std::optional<std::string> shape_fault(std::size_t n, const std::vector<std::vector<double>>& rows) {
    // The copy in read_chain_file indexes the rows without checks, so a missing or short row must
    // be caught here. No states with no rows agree in shape and pass; the least number of states
    // is chain_fault's rule.
    if (rows.size() != n)
        return "the transition has " + std::to_string(rows.size()) + " rows for " + std::to_string(n) +
               " states: it must be square, one row per state";
    for (std::size_t j = 0; j < rows.size(); ++j)
        if (rows[j].size() != n)
            return "transition row " + std::to_string(j + 1) + " has " + std::to_string(rows[j].size()) +
                   " entries for " + std::to_string(n) + " states: the matrix must be square";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> chain_fault(const ChainData& chain) {
    const std::size_t n = chain.states.size();
    if (n < 2 || n > static_cast<std::size_t>(max_chain_states))
        return std::to_string(n) + " states: a chain has 2 to " + std::to_string(max_chain_states);
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(chain.states[i])) return "state " + std::to_string(i + 1) + " is not a finite number";
        // Equal neighbours are refused as well: 0.1 followed by 0.1 does not increase. The state
        // before has already been found finite.
        if (i > 0 && !(chain.states[i] > chain.states[i - 1]))
            return "state " + std::to_string(i + 1) + " (" + number_text(chain.states[i]) + ") is not above state " +
                   std::to_string(i) + " (" + number_text(chain.states[i - 1]) + "): the states must increase";
    }
    const Matrix& p = chain.transition;
    // Both dimensions and the storage size must agree before p(j, m) is read below. The casts of n
    // cannot lose anything, as n is within max_chain_states by now.
    if (p.nk != static_cast<std::int32_t>(n) || p.nz != static_cast<std::int32_t>(n) ||
        p.data.size() != n * n)
        return std::string("the transition is not ") + std::to_string(n) + " x " + std::to_string(n);
    for (std::int32_t j = 1; j <= p.nk; ++j) {
        double sum = 0.0;
        for (std::int32_t m = 1; m <= p.nz; ++m) {
            const double x = p(j, m);
            const std::string where = "transition row " + std::to_string(j) + ", column " + std::to_string(m);
            // This comes before the sign test because a NaN is not below 0 and would slip through
            // it. No upper limit is needed: with no negative entries, one of 1.5 already takes its
            // row's sum too far above 1.
            if (!std::isfinite(x)) return where + " is not a finite number";
            if (x < 0.0) return where + " is negative (" + number_text(x) + ")";
            sum += x;
        }
        // The negated form also refuses a sum that is not a number, and finite entries whose sum
        // overflows to infinity fail too. A row within the tolerance is kept as given, not
        // rescaled to sum to exactly 1.
        if (!(std::fabs(sum - 1.0) <= chain_row_sum_tolerance))
            return "transition row " + std::to_string(j) + " sums to " + number_text(sum) + ", off 1 by " +
                   short_text(std::fabs(sum - 1.0)) + " (more than " + short_text(chain_row_sum_tolerance) + ")";
    }
    return std::nullopt;
}

ChainData read_chain_file(const std::filesystem::path& file) {
    const std::string text = file_text(file);
    toml::table table;
    try {
        table = toml::parse(text, file.string());
    } catch (const toml::parse_error& error) {
        const toml::source_region& source = error.source();
        throw ChainFileError(std::to_string(source.begin.line) + ":" + std::to_string(source.begin.column) +
                             ": malformed TOML: " + std::string(error.description()));
    }
    // Done before the arrays are looked up, so a misspelt 'transitions' is reported as an unknown
    // key and not as a missing 'transition'.
    for (const auto& [key, node] : table)
        if (key.str() != "states" && key.str() != "transition")
            throw ChainFileError("unknown key '" + std::string(key.str()) +
                                 "' (a chain file holds 'states' and 'transition')");
    ChainData chain;
    chain.states = states_of(array_named(table, "states"));
    const std::vector<std::vector<double>> rows = rows_of(array_named(table, "transition"));
    const std::size_t n = chain.states.size();
    if (const std::optional<std::string> fault = shape_fault(n, rows)) throw ChainFileError(*fault);
    // The limit on states has not been applied yet, but the cast is within range: shape_fault has
    // found n x n entries, each at least two characters of a text of at most 64 MiB, so n is below
    // 5800.
    const auto size = static_cast<std::int32_t>(n);
    chain.transition = make_table(size, size);
    // Goes through the table's own 1-based indexing because tables are stored by columns while the
    // file gives rows: the second entry of the file's first row becomes transition(1, 2).
    for (std::int32_t j = 1; j <= size; ++j)
        for (std::int32_t m = 1; m <= size; ++m)
            chain.transition(j, m) = rows[static_cast<std::size_t>(j) - 1][static_cast<std::size_t>(m) - 1];
    // The last stage, on the finished table: a chain that is returned has passed every test of
    // chain_fault.
    if (const std::optional<std::string> fault = chain_fault(chain)) throw ChainFileError(*fault);
    return chain;
}

}  // namespace growth
