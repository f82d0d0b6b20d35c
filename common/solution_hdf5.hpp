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

// A further dataset of float64 values (row-major, of shape dims), with a
// "dimensions" attribute, scalar attributes (std::monostate: none written) and
// lists of strings naming its rows or columns.
struct SolutionDataset {
    std::string name;
    std::vector<std::size_t> dims;
    std::vector<double> values;
    std::string dimensions;
    ConfigEntries attributes;
    std::vector<std::pair<std::string, std::vector<std::string>>> labels;
};

struct SolutionContents {
    std::vector<std::pair<std::string, const Table*>> tables;  // "value", "g_l", "g_k", "g_c", "euler_errors"
    const std::vector<double>* grid = nullptr;                 // capital points, nk
    const std::vector<double>* z = nullptr;                    // shock states, nz
    const Matrix* transition = nullptr;                        // nz x nz, entry (j, m)
    const ConfigEntries* config = nullptr;                     // attributes of the root group
    const RunFigures* figures = nullptr;                       // attributes of the root group
};

// One HDF5 file: every table as a float64 dataset of shape (nk, nz) (row i = capital point i, column j =
// shock state j, as h5py and the HDF5 tools show it; MATLAB's h5read and Julia's HDF5.jl, which list
// the axes the other way round, give its nz x nk transpose), "grid" (nk), "z" (nz), "transition"
// (nz, nz), each with a "dimensions" attribute naming its axes, and the configuration and run figures
// as attributes of the root group (booleans as h5py's enumeration, strings as UTF-8; the loops as
// parallel arrays "loops", "loop_iterations", "loop_converged", "loop_last_distance",
// "loop_tolerance"). Lossless: the doubles' bits are stored as they are. Written the safe way
// (temporary file beside it, then rename); throws OutputError naming the file and the reason.
// A table that is not finite throws NonFiniteSolution (solution_check.hpp) before any file is touched.
// Each further dataset follows, its attributes on it. Contents that do not fit together (a table that
// is not nk x nz, a dataset whose values do not fill its shape, a name used twice, a configuration key
// that is also a figure's name) throw std::invalid_argument before any file is touched.
void write_solution_hdf5(const std::filesystem::path& file, const SolutionContents& contents);
// The same with further datasets (the analyses' results) after the tables.
void write_solution_hdf5(const std::filesystem::path& file, const SolutionContents& contents,
                         const std::vector<SolutionDataset>& datasets);

}  // namespace growth
