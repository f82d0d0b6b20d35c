// A Markov chain of log productivity read from a TOML file (shock_process =
// "file"):
//
//     states = [-0.02, 0.0, 0.02]          # log productivity, increasing
//     transition = [[0.9, 0.1, 0.0],       # row j: the probabilities of moving
//                   [0.05, 0.9, 0.05],     # from state j to each state
//                   [0.0, 0.1, 0.9]]
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "common/shock_process.hpp"

namespace growth {

// A chain file that cannot be read or is not a chain; the message says why
// (the row, the column or the state) without the file's name.
struct ChainFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// How far a row's sum may be from 1.
inline constexpr double chain_row_sum_tolerance = 1e-12;
// The most states a chain may have (as nz).
inline constexpr std::int32_t max_chain_states = 10000;

// Reads and checks the file; throws ChainFileError.
ChainData read_chain_file(const std::filesystem::path& file);

// Why `chain` is not a chain the programs take, or nothing: fewer than 2 or
// more than max_chain_states states, states that are not finite or not
// increasing, a matrix that is not square, an entry that is negative or not a
// finite number, a row whose sum (left to right) is off 1 by more than
// chain_row_sum_tolerance.
std::optional<std::string> chain_fault(const ChainData& chain);

}  // namespace growth
