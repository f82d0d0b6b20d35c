// What the benchmarks share: the baseline model of a program at any grid
// size, made without writing files, and the starting value tables the drivers
// use, so that a benchmark times the same solve a program runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/model.hpp"
#include "common/table.hpp"

namespace growth {

// The baseline model of a variant on a grid of nk points (the programs' grid
// by default), built once for each: the model a program on that grid solves.
const Model& bench_model(ModelVariant variant, std::int32_t nk = calibration.nk);

// The drivers' starting value tables.
Table start_value_vfi_nolabor(std::int32_t nk);
Table start_value_vfi_labor(std::int32_t nk);
Table start_value_egm_nolabor(std::int32_t nk);

// Whether two tables have the same shape and the same bits in every entry
// (a not-a-number entry equals only the same not-a-number pattern).
bool identical_bits(const Table& a, const Table& b);

// Number of records of a transcript that start with `prefix`.
std::int32_t records_starting_with(const std::string& transcript, std::string_view prefix);

// The whole number after the last record starting with `prefix` (0 if none):
// the counter of the last progress record.
std::int32_t last_counter_after(const std::string& transcript, std::string_view prefix);

}  // namespace growth
