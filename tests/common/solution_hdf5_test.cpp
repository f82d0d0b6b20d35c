/*
 * Writes solutions to HDF5 files in temporary folders and reads them back, comparing doubles bit
 * by bit. Fixture owns the tables, vectors, configuration and figures, and its contents() lends
 * them by pointer to write_solution_hdf5; Hdf5Reader then gives the datasets and attributes for
 * comparison. The failure tests look at the folder as well as the exception: a refused or broken
 * write must leave an earlier file as it was and no temporary file. The last test reads the file
 * through h5py, independently of the C++ reader.
 */
#include "common/solution_hdf5.hpp"

#include <gtest/gtest.h>
#include <hdf5.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/solution_check.hpp"
#include "common/text_sink.hpp"
#include "tests/support/hdf5_reader.hpp"
#include "tests/support/result_file_checks.hpp"
#include "tests/support/run_program.hpp"

namespace growth {
namespace {

using testing::entries;
using testing::Hdf5Reader;
using testing::in_child;
using testing::output_error_of;
using testing::read_file;
using testing::TempDir;

// Comparing with == would take -0.0 for 0.0 and would find a NaN unequal to itself. The bit
// pattern tells the first pair apart and matches the second.
std::uint64_t bits(double x) {
    return std::bit_cast<std::uint64_t>(x);
}

// Entry (i, j) holds i + j / 100, so a swapped or shifted index shows, and a
// few entries hold values whose bits any conversion would change.
Table indexed_table(std::int32_t nk, std::int32_t nz, double offset) {
    Table t = make_table(nk, nz);
    for (std::int32_t j = 1; j <= nz; ++j)
        for (std::int32_t i = 1; i <= nk; ++i) t(i, j) = offset + i + j / 100.0;
    return t;
}

// A solution with nk != nz, so that a transposed table cannot pass.
struct Fixture {
    static constexpr std::int32_t nk = 12, nz = 3;
    // The offsets keep the three tables apart: entry (2, 3) is 2.03 here, 1002.03 in g_k and
    // -997.97 in euler, so a table stored under another's name shows.
    Table value = indexed_table(nk, nz, 0.0);
    Table g_k = indexed_table(nk, nz, 1000.0);
    Table euler = indexed_table(nk, nz, -1000.0);
    std::vector<double> grid, z;
    Matrix transition = make_table(nz, nz);
    // One entry of each kind: real, integer, text and flag. 0.99f widened to double is not the
    // double 0.99, so a value passed through a short decimal text would come back changed. The
    // h5py test relies on the order of these entries.
    ConfigEntries config{{"beta", static_cast<double>(0.99f)},
                         {"nk", std::int64_t{nk}},
                         {"precision", std::string("single")},
                         {"verbose", true}};
    RunFigures figures;

    Fixture() {
        // The extremes of the finite doubles (a table that is not finite is refused).
        euler(1, 1) = std::numeric_limits<double>::max();
        euler(2, 3) = std::numeric_limits<double>::lowest();
        // The smallest subnormal double: it becomes zero if it passes through single precision or
        // if subnormals are flushed.
        euler(nk, 2) = std::numeric_limits<double>::denorm_min();
        // Equal to 0.0 under ==, so a lost sign shows only in the comparison of bits.
        value(3, 2) = -0.0;
        value(nk, nz) = 1.0 / 3.0;
        for (std::int32_t i = 1; i <= nk; ++i) grid.push_back(0.1 * i);
        for (std::int32_t j = 1; j <= nz; ++j) z.push_back(-0.05 + 0.05 * (j - 1));
        // These are place numbers, not probabilities: (2, 3) holds 23 and (3, 2) holds 32, so a
        // transposed matrix shows even though it is square. The writer must accept rows that do
        // not sum to 1.
        for (std::int32_t j = 1; j <= nz; ++j)
            for (std::int32_t m = 1; m <= nz; ++m) transition(j, m) = j * 10 + m;
        figures.program = "egm_labor";
        figures.with_labor = true;
        // The sum is slightly above the double 0.3, so rounding to a few decimals would be seen.
        figures.y_ss = 0.1 + 0.2;
        figures.k_ss = 1.0 / 3.0;
        figures.l_ss = 0.33;
        // The two loops differ in every field, and one converged while the other did not, so
        // values stored in the wrong order show in the loop_ attributes.
        figures.loops = {{"fixed-labor stage", 123, true, 9.5e-9, 1e-8}, {"stage loop", 7, false, 0.25, 1e-7}};
        figures.converged = false;
        figures.elapsed_seconds = 1.5;
        figures.cpu_seconds = 2.75;
        // A figure may be NaN and is still written, whereas a table holding one is refused.
        figures.mean_euler_error = std::numeric_limits<double>::quiet_NaN();
        figures.max_euler_error = -3.25;
        figures.files = {"value.txt", "solution.h5"};
        figures.exit_status = 3;
        figures.message = "stage loop stopped";
    }

    // The result points into this Fixture and copies none of the tables, so the Fixture must
    // outlive it; calling this on a temporary would leave dangling pointers.
    SolutionContents contents() const {
        return {
            {{"value", &value}, {"g_k", &g_k}, {"euler_errors", &euler}}, &grid, &z, &transition, &config, &figures};
    }
};

void expect_table(const Hdf5Reader& reader, const std::string& name, const Table& table) {
    SCOPED_TRACE(name);
    const auto [dims, data] = reader.dataset(name);
    // The shape is asserted before the data is indexed. A failure returns from this helper only,
    // and the calling test goes on to its next dataset.
    ASSERT_EQ(dims, (std::vector<hsize_t>{static_cast<hsize_t>(table.nk), static_cast<hsize_t>(table.nz)}));
    // The dataset is stored row by row, capital point first: with nz = 3, entry (2, 3) is at (2 -
    // 1) * 3 + (3 - 1) = 5.
    for (std::int32_t i = 1; i <= table.nk; ++i)
        for (std::int32_t j = 1; j <= table.nz; ++j)
            EXPECT_EQ(bits(data[static_cast<std::size_t>((i - 1) * table.nz + (j - 1))]), bits(table(i, j)))
                << "(" << i << ", " << j << ")";
}

void expect_vector(const Hdf5Reader& reader, const std::string& name, const std::vector<double>& expected) {
    SCOPED_TRACE(name);
    const auto [dims, data] = reader.dataset(name);
    // The braces make a list of one dimension, the length, and not a vector of that many zeros.
    ASSERT_EQ(dims, std::vector<hsize_t>{expected.size()});
    for (std::size_t n = 0; n < expected.size(); ++n) EXPECT_EQ(bits(data[n]), bits(expected[n])) << n;
}

TEST(SolutionHdf5, TablesReadBackByCapitalPointAndShockState) {
    TempDir dir;
    const Fixture f;
    const std::string path = dir.file("solution.h5");
    write_solution_hdf5(path, f.contents());
    // The final name must be the only one in the folder: no temporary file may survive a
    // successful write.
    EXPECT_EQ(entries(dir.path), std::set<std::string>{"solution.h5"});

    const Hdf5Reader reader(path);
    ASSERT_TRUE(reader.open());
    expect_table(reader, "value", f.value);
    expect_table(reader, "g_k", f.g_k);
    expect_table(reader, "euler_errors", f.euler);
    expect_table(reader, "transition", f.transition);
    expect_vector(reader, "grid", f.grid);
    expect_vector(reader, "z", f.z);
    EXPECT_EQ(reader.dataset_string("value", "dimensions"), "capital point, shock state");
    EXPECT_EQ(reader.dataset_string("transition", "dimensions"), "shock state, next shock state");
}

TEST(SolutionHdf5, ConfigurationAndFiguresAreRootAttributes) {
    TempDir dir;
    const Fixture f;
    const std::string path = dir.file("solution.h5");
    write_solution_hdf5(path, f.contents());
    const Hdf5Reader reader(path);
    ASSERT_TRUE(reader.open());

    using Reals = std::vector<double>;
    // Turns whole lists into bit patterns, so that one EXPECT_EQ checks both the length and the
    // exact values.
    auto real_bits = [](const Reals& xs) {
        std::vector<std::uint64_t> out;
        for (const double x : xs) out.push_back(bits(x));
        return out;
    };
    EXPECT_EQ(real_bits(reader.reals("beta")), real_bits(Reals{static_cast<double>(0.99f)}));
    EXPECT_EQ(reader.integers("nk"), std::vector<std::int64_t>{Fixture::nk});
    EXPECT_EQ(reader.strings("precision"), std::vector<std::string>{"single"});
    EXPECT_EQ(reader.flags("verbose"), std::vector<int>{1});

    EXPECT_EQ(reader.strings("program"), std::vector<std::string>{"egm_labor"});
    EXPECT_EQ(reader.flags("with_labor"), std::vector<int>{1});
    EXPECT_EQ(real_bits(reader.reals("y_ss")), real_bits(Reals{0.1 + 0.2}));
    EXPECT_EQ(real_bits(reader.reals("k_ss")), real_bits(Reals{1.0 / 3.0}));
    EXPECT_EQ(reader.reals("l_ss"), Reals{0.33});
    // The loops become parallel arrays: position n in each loop_ attribute belongs to name n in
    // this list.
    EXPECT_EQ(reader.strings("loops"), (std::vector<std::string>{"fixed-labor stage", "stage loop"}));
    EXPECT_EQ(reader.integers("loop_iterations"), (std::vector<std::int64_t>{123, 7}));
    EXPECT_EQ(reader.flags("loop_converged"), (std::vector<int>{1, 0}));
    EXPECT_EQ(reader.reals("loop_last_distance"), (Reals{9.5e-9, 0.25}));
    EXPECT_EQ(reader.reals("loop_tolerance"), (Reals{1e-8, 1e-7}));
    EXPECT_EQ(reader.flags("converged"), std::vector<int>{0});
    EXPECT_EQ(reader.reals("elapsed_seconds"), Reals{1.5});
    EXPECT_EQ(reader.reals("cpu_seconds"), Reals{2.75});
    // The size is asserted first because the next line takes element 0. NaN equals nothing, itself
    // included, so it is tested with isnan.
    ASSERT_EQ(reader.reals("mean_euler_error").size(), 1u);
    EXPECT_TRUE(std::isnan(reader.reals("mean_euler_error")[0]));
    EXPECT_EQ(reader.reals("max_euler_error"), Reals{-3.25});
    EXPECT_EQ(reader.strings("files"), (std::vector<std::string>{"value.txt", "solution.h5"}));
    EXPECT_EQ(reader.integers("exit_status"), std::vector<std::int64_t>{3});
    EXPECT_EQ(reader.strings("message"), std::vector<std::string>{"stage loop stopped"});
}

TEST(SolutionHdf5, NoLoopsNoFilesAndNoLabor) {
    TempDir dir;
    Fixture f;
    f.figures.loops.clear();
    f.figures.files.clear();
    f.figures.with_labor = false;
    const std::string path = dir.file("solution.h5");
    write_solution_hdf5(path, f.contents());
    const Hdf5Reader reader(path);
    ASSERT_TRUE(reader.open());
    EXPECT_TRUE(reader.strings("loops").empty());
    EXPECT_TRUE(reader.integers("loop_iterations").empty());
    EXPECT_TRUE(reader.strings("files").empty());
    // The fixture still holds l_ss = 0.33; with_labor = false alone must keep it out of the file.
    EXPECT_TRUE(reader.reals("l_ss").empty());
    EXPECT_EQ(reader.flags("with_labor"), std::vector<int>{0});
}

// A longer earlier file leaves no tail behind, and the new file has the
// permissions any newly created file gets (not the temporary file's private
// ones).
// The analyses' datasets: their values row by row, their dimensions, and
// their figures and labels as attributes on them.
TEST(SolutionHdf5, FurtherDatasetsCarryTheirAttributes) {
    const Fixture f;
    TempDir dir;
    const SolutionContents contents = f.contents();
    SolutionDataset irf;
    irf.name = "irf";
    // Three rows of two, so the six values fill the shape exactly, row by row: the second row is
    // 3.0 and -0.0.
    irf.dims = {3, 2};
    irf.values = {1.0, 2.0, 3.0, -0.0, 1.0 / 3.0, 6.0};
    irf.dimensions = "period, variable";
    irf.attributes = {{"shock_state", std::int64_t{27}}, {"shock", 0.0235}, {"unit", std::string("percent")},
                      {"none", std::monostate{}}};
    irf.labels = {{"variables", {"y", "k"}}};
    write_solution_hdf5(dir.file("solution.h5"), contents, {irf});
    const Hdf5Reader reader(dir.file("solution.h5"));
    ASSERT_TRUE(reader.open());
    const auto [dims, data] = reader.dataset("irf");
    EXPECT_EQ(dims, (std::vector<hsize_t>{3, 2}));
    ASSERT_EQ(data.size(), 6u);
    for (std::size_t q = 0; q < data.size(); ++q) EXPECT_EQ(bits(data[q]), bits(irf.values[q])) << q;
    EXPECT_EQ(reader.dataset_string("irf", "dimensions"), "period, variable");
    EXPECT_EQ(reader.dataset_integers("irf", "shock_state"), std::vector<std::int64_t>{27});
    EXPECT_EQ(reader.dataset_reals("irf", "shock"), std::vector<double>{0.0235});
    EXPECT_EQ(reader.dataset_strings("irf", "unit"), std::vector<std::string>{"percent"});
    EXPECT_EQ(reader.dataset_strings("irf", "variables"), (std::vector<std::string>{"y", "k"}));
    // An attribute holding std::monostate has no value and must read back as empty, without making
    // the write fail.
    EXPECT_TRUE(reader.dataset_reals("irf", "none").empty());
    // Values that do not fill the shape, or a name taken, touch no file.
    for (const auto& [name, values] : {std::pair<std::string, std::vector<double>>{"irf", {1.0, 2.0}},
                                       std::pair<std::string, std::vector<double>>{"value", irf.values}}) {
        // Each round spoils one thing in a copy of the valid dataset: two values where 3 * 2 = 6
        // are needed, or the name "value", which a table in contents already has.
        SolutionDataset d = irf;
        d.name = name;
        d.values = values;
        EXPECT_THROW(write_solution_hdf5(dir.file("bad.h5"), contents, {d}), std::invalid_argument) << name;
    }
    EXPECT_EQ(entries(dir.path), std::set<std::string>{"solution.h5"});
}

TEST(SolutionHdf5, ReplacesAnEarlierFileWhole) {
    TempDir dir;
    const std::string path = dir.file("solution.h5");
    {
        TextSink sink = open_result_file(path);
        // With its CRLF the earlier file has 100002 bytes, more than the new one, so writing over
        // it in place without cutting it would leave its size above the limit checked below.
        write_record(sink, std::string(100000, 'x'));
        close_result_file(sink);
    }
    const Fixture f;
    // A new file normally asks for mode 0666, and 0666 with the bits of 027 cleared is 0640. A
    // temporary file's 0600, if kept, would fail the check below.
    const mode_t previous = umask(027);
    write_solution_hdf5(path, f.contents());
    // The mask belongs to the whole process, so it is put back before the first ASSERT, which
    // could leave the test early.
    umask(previous);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640);
    EXPECT_LT(info.st_size, 100000);
    const Hdf5Reader reader(path);
    ASSERT_TRUE(reader.open());
    expect_table(reader, "value", f.value);
    EXPECT_EQ(entries(dir.path), std::set<std::string>{"solution.h5"});
}

// A file that cannot be created names itself and the reason and leaves no
// temporary file.
TEST(SolutionHdf5, UnwritablePathIsAnOutputError) {
    const Fixture f;
    testing::expect_unwritable_paths("solution.h5",
                                     [&f](const std::string& path) { write_solution_hdf5(path, f.contents()); });
}

// A file-size limit makes the library's writes fail with EFBIG part way.
TEST(SolutionHdf5, WriteErrorKeepsThePreviousFile) {
    TempDir dir;
    const std::string path = dir.file("solution.h5");
    {
        TextSink sink = open_result_file(path);
        write_record(sink, "previous run");
        close_result_file(sink);
    }
    Fixture f;
    // 1000 * 41 doubles take 328000 bytes, far above the limit of 16384 set below, so the write
    // cannot finish.
    const Table large = indexed_table(1000, 41, 0.0);
    // Null pointers leave out the grid, the states and the transition. The fixture's grid has 12
    // points, and passing it with 1000 rows would be refused as inconsistent before anything is
    // written.
    SolutionContents contents{{{"value", &large}}, nullptr, nullptr, nullptr, &f.config, &f.figures};
    // The size limit and the signal setting hold for a whole process, so they are set in a child
    // and cannot affect the tests that follow.
    const testing::ChildOutcome outcome = in_child([&] {
        // By default SIGXFSZ ends the process at the limit. Ignored, it lets the write return
        // EFBIG, which the library can report as an error.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{16384, 16384};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setrlimit failed");
        return output_error_of([&] { write_solution_hdf5(path, contents); });
    });
    // rfind with position 0 returns 0 only if the report begins with this text: the path and then
    // the system's reason.
    EXPECT_EQ(outcome.report.rfind(path + ": " + std::strerror(EFBIG), 0), 0u) << outcome.report;
    EXPECT_EQ(read_file(path), "previous run\r\n");
    EXPECT_EQ(entries(dir.path), std::set<std::string>{"solution.h5"});
}

TEST(SolutionHdf5, InconsistentContentsTouchNoFile) {
    const Fixture f;
    const Table short_table = make_table(Fixture::nk - 1, Fixture::nz);
    const Table wide_table = make_table(Fixture::nk, Fixture::nz + 1);
    const Matrix not_square = make_table(Fixture::nz, Fixture::nz + 1);
    // Configuration keys and figures are both stored as root attributes, so a key called "program"
    // collides with the figure of that name.
    const ConfigEntries clashing{{"program", std::string("x")}};
    struct Case {
        const char* what;
        SolutionContents contents;
    };
    const Case cases[] = {
        {"table shorter than the grid", {{{"value", &short_table}}, &f.grid, &f.z, nullptr, nullptr, nullptr}},
        {"table wider than the chain", {{{"value", &wide_table}}, &f.grid, &f.z, nullptr, nullptr, nullptr}},
        {"table named twice", {{{"value", &f.value}, {"value", &f.g_k}}, &f.grid, &f.z, nullptr, nullptr, nullptr}},
        {"table named as the grid", {{{"grid", &f.value}}, &f.grid, &f.z, nullptr, nullptr, nullptr}},
        {"missing table", {{{"value", nullptr}}, &f.grid, &f.z, nullptr, nullptr, nullptr}},
        {"transition not square", {{}, &f.grid, &f.z, &not_square, nullptr, nullptr}},
        {"key named as a figure", {{}, nullptr, nullptr, nullptr, &clashing, &f.figures}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so that the check for emptiness cannot be upset by what
        // another case left.
        TempDir dir;
        EXPECT_THROW(write_solution_hdf5(dir.file("solution.h5"), c.contents), std::invalid_argument);
        EXPECT_TRUE(entries(dir.path).empty());
    }
}

TEST(SolutionHdf5, ATableThatIsNotFiniteTouchesNoFile) {
    const Fixture f;
    Table broken = f.g_k;
    broken(2, 1) = std::numeric_limits<double>::infinity();
    SolutionContents contents = f.contents();
    // Only the pointer for g_k is changed; f stays as it was. The table before it, "value", is
    // finite, so a writer that checked each table just before storing it would already have
    // created a file.
    for (auto& [name, table] : contents.tables)
        if (name == "g_k") table = &broken;
    TempDir dir;
    EXPECT_THROW(write_solution_hdf5(dir.file("solution.h5"), contents), NonFiniteSolution);
    EXPECT_TRUE(entries(dir.path).empty());
}

testing::RunOptions python_args(std::vector<std::string> args) {
    testing::RunOptions options;
    options.args = std::move(args);
    options.timeout_seconds = 120;
    return options;
}

// The readers researchers use: h5py sees the tables as (nk, nz) with entry
// [i-1, j-1] = (i, j), and the attributes as Python values, the configuration
// first and in its own order.
TEST(SolutionHdf5, ReadByH5py) {
    const std::string python = "/usr/bin/python3";
    TempDir dir;
    // Tries the import first, so that a machine without h5py skips the test instead of failing it.
    if (testing::run_program(python, dir.path, python_args({"-c", "import h5py"})).exit_status != 0)
        GTEST_SKIP() << "h5py is not installed";
    const Fixture f;
    write_solution_hdf5(dir.file("solution.h5"), f.contents());
    // Python counts from 0, so v[4, 1] is entry (5, 2) = 5.02 and transition[1, 2] is (2, 3) = 23.
    // In an alphabetical listing "converged" would follow "beta", so the check of the first five
    // names shows that the order of writing is kept. The hexadecimal number is 0.99f widened
    // exactly.
    const char* script = R"(
import math, sys, h5py
with h5py.File(sys.argv[1], "r") as f:
    v = f["value"]
    assert v.shape == (12, 3) and v.dtype == "float64", (v.shape, v.dtype)
    assert v[4, 1] == 5 + 2 / 100.0, v[4, 1]
    assert f["euler_errors"][0, 0] == sys.float_info.max
    assert f["transition"][1, 2] == 23.0
    assert f["grid"].shape == (12,) and f["z"].shape == (3,)
    a = f.attrs
    assert list(a)[:5] == ["beta", "nk", "precision", "verbose", "program"], list(a)
    assert a["program"] == "egm_labor", repr(a["program"])
    assert a["nk"] == 12 and a["beta"] == float.fromhex("0x1.fae1480000000p-1"), (a["nk"], a["beta"])
    assert a["verbose"] is True or a["verbose"] == True and a["verbose"].dtype == bool, repr(a["verbose"])
    assert list(a["loops"]) == ["fixed-labor stage", "stage loop"], a["loops"]
    assert a["loop_converged"].dtype == bool and list(a["loop_converged"]) == [True, False]
    assert list(a["files"]) == ["value.txt", "solution.h5"]
print("ok")
)";
    // After -c and the script, the file name reaches Python as sys.argv[1].
    const testing::ProgramRun run = testing::run_program(python, dir.path, python_args({"-c", script, "solution.h5"}));
    // A failed assert ends Python with a nonzero status and a traceback on the error stream, which
    // is shown here. The "ok" is printed after the last assert, so it proves the script ran to its
    // end.
    EXPECT_EQ(run.exit_status, 0) << run.stderr_text;
    EXPECT_EQ(run.stdout_text, "ok\n");
}

}  // namespace
}  // namespace growth
