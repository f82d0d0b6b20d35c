/*
 * Finds the first entry of a table that is not finite and turns it, or an unusable accuracy
 * figure, into a NonFiniteSolution whose message says where and what it was.
 */
#include "common/solution_check.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

namespace growth {

std::optional<TableEntry> first_non_finite(const Table& table) {
    // Most tables are finite: find out in one pass over the storage, and only
    // then look for the first entry in the files' order.
    bool all_finite = true;
    for (const double x : table.data) all_finite &= std::isfinite(x);
    if (all_finite) return std::nullopt;
    // Rows run outermost although tables are stored by columns: with bad entries at (1, 2) and (2,
    // 1), this names (1, 2), while storage order would meet (2, 1) first.
    for (std::int32_t i = 1; i <= table.nk; ++i)
        for (std::int32_t j = 1; j <= table.nz; ++j)
            if (!std::isfinite(table(i, j))) return TableEntry{i, j, table(i, j)};
    return std::nullopt;
}

void require_finite_table(const std::string& name, const Table& table, std::span<const double> points) {
    const std::optional<TableEntry> bad = first_non_finite(table);
    if (!bad) return;
    char capital[64] = "";
    // Rows count from 1 and points from 0, so row 3 reads points[2]; without points the message
    // leaves the capital out.
    if (static_cast<std::size_t>(bad->i) <= points.size())
        std::snprintf(capital, sizeof capital, " (k = %.9g)", points[static_cast<std::size_t>(bad->i - 1)]);
    // NaN is tested first, since it fails `> 0.0` and would be called -infinity.
    const char* what = std::isnan(bad->value) ? "not a number" : bad->value > 0.0 ? "+infinity" : "-infinity";
    char text[320];
    std::snprintf(text, sizeof text,
                  "the solution table %s is not finite: %s at capital point %d of %d%s, shock state %d of %d; "
                  "no solution files are written",
                  name.c_str(), what, bad->i, table.nk, capital, bad->j, table.nz);
    throw NonFiniteSolution(text);
}

void require_accuracy_figure(const std::string& name, double value) {
    // NaN differs from every number, infinity included, so the second test alone would let it
    // pass.
    if (!std::isnan(value) && value != std::numeric_limits<double>::infinity()) return;
    throw NonFiniteSolution("the " + name + " is " + (std::isnan(value) ? "not a number" : "infinite") +
                            "; no solution files are written");
}

}  // namespace growth
