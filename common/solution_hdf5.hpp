// The solution of a run as one HDF5 file (output_format "hdf5" or "both"), for
// h5py, MATLAB's h5read and Julia's HDF5.jl.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/run_summary.hpp"
#include "common/table.hpp"

namespace growth {

struct SolutionContents {
    std::vector<std::pair<std::string, const Table*>> tables;  // "value", "g_l", "g_k", "g_c", "euler_errors"
    const std::vector<double>* grid = nullptr;                  // capital points, nk
    const std::vector<double>* z = nullptr;                     // shock states, nz
    const Matrix* transition = nullptr;                         // nz x nz, entry (j, m)
    const ConfigEntries* config = nullptr;                      // attributes of the root group
    const RunFigures* figures = nullptr;                        // attributes of the root group
};

// One HDF5 file: every table as a float64 dataset of shape (nk, nz) (row i = capital point i, column j =
// shock state j, as h5py, MATLAB's h5read and Julia's HDF5.jl read it), "grid" (nk), "z" (nz),
// "transition" (nz, nz), and the configuration and run figures as attributes. Lossless. Written the
// safe way (temporary file beside it, then rename); throws OutputError naming the file and the reason.
void write_solution_hdf5(const std::filesystem::path& file, const SolutionContents& contents);

}  // namespace growth
