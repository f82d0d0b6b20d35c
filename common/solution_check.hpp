// A solution that is not a number is no solution: before a run writes or
// reports its tables and accuracy figures, every entry must be finite. One
// check, called by the shared writers (the table files, solution.h5) and the
// accuracy report, so that no program reports a not-a-number as a result.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "common/table.hpp"

namespace growth {

// A table or figure that is not finite; the frame ends the run with its
// one-line message and exit status 1, and no solution file is written.
struct NonFiniteSolution : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct TableEntry {
    std::int32_t i;  // capital index, from 1
    std::int32_t j;  // shock index, from 1
    double value;
};

// The first entry, in the order the files list them (row by row, each row in
// shock order), that is not a finite number.
std::optional<TableEntry> first_non_finite(const Table& table);

// Throws NonFiniteSolution naming the table, its first entry that is not
// finite, and, given the capital points, the capital of that row.
void require_finite_table(const std::string& name, const Table& table, std::span<const double> points = {});

// Throws NonFiniteSolution naming the figure unless it is a number and not
// +infinity. -infinity is the log10 of an Euler error of exactly zero, a
// perfect point rather than a failure.
void require_accuracy_figure(const std::string& name, double value);

}  // namespace growth
