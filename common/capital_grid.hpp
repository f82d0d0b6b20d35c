// The capital grid: nk evenly spaced points around the steady state.
#pragma once

#include <cstdint>
#include <vector>

#include "common/text_sink.hpp"

namespace growth {

struct CapitalGrid {
    std::vector<double> points;
    double step = 0.0;  // as computed, not recomputed from the points
};

// Fills points and step only (no output).
void compute_capital_grid(CapitalGrid& grid, double coverage, std::int32_t n, double center);

// Prints the summary of a computed grid and writes grid_k.txt (with write_file).
void report_capital_grid(TextSink& console, const CapitalGrid& grid, double coverage, bool write_file = true);

// Fills the grid, prints its summary and writes grid_k.txt.
void build_capital_grid(TextSink& console, CapitalGrid& grid, double coverage, std::int32_t n, double center);

}  // namespace growth
