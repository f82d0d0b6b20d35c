// Which Markov chain log productivity follows: Tauchen's discretisation of the
// calibration's AR(1) (the default), Rouwenhorst's of the same rho, sigma and
// nz, or a chain given in a file (shock_file).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/calibration.hpp"
#include "common/shock_chain.hpp"
#include "common/table.hpp"

namespace growth {

enum class ShockProcess { Tauchen, Rouwenhorst, File };

// "tauchen", "rouwenhorst", "file".
const char* shock_process_name(ShockProcess process);
std::optional<ShockProcess> shock_process_named(const std::string& name);

// A chain as data: the log-productivity states, increasing, and the
// transition matrix, entry (j, m) the probability of moving from state j to m.
struct ChainData {
    std::vector<double> states;
    Matrix transition;
};

// The process of a run: the key shock_process, the key shock_file (an
// absolute path once the configuration is resolved) and, for "file", the
// chain read from it.
struct ShockChoice {
    ShockProcess process = ShockProcess::Tauchen;
    std::optional<std::string> file;
    ChainData chain;
};

// The chain of a process: Tauchen's or Rouwenhorst's from the calibration's
// rho, sigma and nz (and tauchen_width), or the given one, whose size is nz.
// For the file, the cumulative rows are formed from the given rows as they are.
void compute_process_chain(ShockChain& chain, const ShockChoice& choice, const Calibration& calibration);

}  // namespace growth
