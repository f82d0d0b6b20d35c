// The whole egm_labor program, run as its users run it: in an empty directory,
// without arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/calibration.hpp"
#include "tests/support/program_grid.hpp"
#include "tests/support/run_program.hpp"

namespace growth {
namespace {

using testing::file_exists;
using testing::program_path;
using testing::read_file;
using testing::Records;
using testing::run_program;
using testing::split_records;
using testing::TempDir;
using testing::test_grid_nk;

// Each test runs the program afresh (the tests run as separate processes).
struct ProgramResult {
    // Held as a member so that the directory lives as long as the result, and the tests can read
    // the program's files after the constructor has returned.
    TempDir dir;
    testing::ProgramRun run;
    ProgramResult() { run = run_program(program_path("egm_labor"), dir.path, {.args = testing::on_test_grid()}); }
};

// Field f (0-based) of width w from a fixed-width record.
double field(const std::string& line, int f, int w) { return std::strtod(line.substr(f * w, w).c_str(), nullptr); }

// One row per record and one column per shock state. `width` must be the field width the file was
// written with: at 14, column 20 is cut from characters 280 to 293. A record that ends before a
// field begins makes substr throw.
std::vector<std::vector<double>> read_table(const std::string& path, int width) {
    std::vector<std::vector<double>> rows;
    for (const std::string& line : split_records(read_file(path)).lines) {
        std::vector<double> row;
        for (int f = 0; f < calibration.nz; ++f) row.push_back(field(line, f, width));
        rows.push_back(row);
    }
    return rows;
}

void expect_result_files(const ProgramResult& r) {
    const auto nk = static_cast<std::size_t>(test_grid_nk());
    // Widths are 41 fields per record: 41 * 20 = 820 for the wider tables and 41 * 14 = 574 for
    // the policies. The capital grid has a single field of 20.
    const struct {
        const char* name;
        std::size_t records;
        std::size_t width;  // 0: not checked
    } files[] = {
        {"Tauchen.txt", 1167, 0}, {"transition.txt", 41, 820}, {"grid_k.txt", nk, 20},
        {"euler_errors.txt", nk, 820}, {"value.txt", nk, 820}, {"g_l.txt", nk, 574},
        {"g_k.txt", nk, 574},     {"g_c.txt", nk, 574},
    };
    for (const auto& f : files) {
        // A failed ASSERT leaves this function only, so the remaining files go unchecked while the
        // calling test carries on.
        ASSERT_TRUE(file_exists(r.dir.file(f.name))) << f.name;
        const Records records = split_records(read_file(r.dir.file(f.name)));
        EXPECT_TRUE(records.all_crlf) << f.name;
        EXPECT_EQ(records.lines.size(), f.records) << f.name;
        if (f.width == 0) continue;
        for (const std::string& line : records.lines) {
            ASSERT_EQ(line.size(), f.width) << f.name;
            ASSERT_EQ(line.find('*'), std::string::npos) << f.name << ": a value did not fit";
        }
    }
}

void expect_transcript_in_run_order(const ProgramResult& r) {
    const Records transcript = split_records(r.run.stdout_text);
    EXPECT_TRUE(transcript.all_crlf);
    ASSERT_FALSE(transcript.lines.empty());
    EXPECT_EQ(transcript.lines.front(), "  ");
    EXPECT_EQ(transcript.lines.back(), "  ");
    // Matched as beginnings of records, so text that varies from run to run, such as times and
    // counts, may follow.
    const char* in_order[] = {
        " Beginning of the Program Value Function Iteration",
        " Steady State values",
        " Output:    1.74188629791393      Capital:    23.1408457260798      Labor: ",
        "  0.310537106157275     ",
        " For the stochastic shock, Tauchen`s approximation method with          41 ",
        " Beginning the iteration of the value function with an initial linear guess ",
        " and the sup norm with a tolerance of   9.999999974752427E-007",
        " Grid generated with ",
        " sup_norm ",
        " Elapsed time in the main program =",
        " the mean euler equation errors on the simulated path is",
        " the maximun euler equation error is",
        " Program has used",
        " with ",
        " End of the program",
    };
    // `at` only moves forward and steps past each match, so one record cannot serve two
    // expectations, and a text that appears only before its predecessor counts as missing. Records
    // in between, such as repeated sup_norm lines, are skipped.
    std::size_t at = 0;
    for (const char* expected : in_order) {
        while (at < transcript.lines.size() && transcript.lines[at].rfind(expected, 0) != 0) ++at;
        ASSERT_LT(at, transcript.lines.size()) << "missing or out of order: " << expected;
        ++at;
    }
    // Every Bellman step is a blank record and its sup_norm record; the last
    // one has converged.
    std::string last_sup_norm;
    for (std::size_t i = 0; i < transcript.lines.size(); ++i) {
        if (transcript.lines[i].rfind(" sup_norm ", 0) != 0) continue;
        EXPECT_EQ(transcript.lines[i - 1], "  ");
        // Overwritten at each match, which leaves the norm of the last step after the loop.
        last_sup_norm = transcript.lines[i];
    }
    ASSERT_FALSE(last_sup_norm.empty());
    // The number starts after the 10 characters of " sup_norm ". The check above must come first,
    // because substr(10) throws on an empty string.
    EXPECT_LT(std::strtod(last_sup_norm.substr(10).c_str(), nullptr), calibration.tolerance);
}

void expect_steady_state_policy(const ProgramResult& r) {
    const std::vector<std::vector<double>> g_k = read_table(r.dir.file("g_k.txt"), 14);
    const std::vector<std::vector<double>> g_l = read_table(r.dir.file("g_l.txt"), 14);
    const Records grid = split_records(read_file(r.dir.file("grid_k.txt")));
    ASSERT_EQ(g_k.size(), static_cast<std::size_t>(test_grid_nk()));

    // At the grid point nearest the steady state and the middle shock state the
    // policy stays put and labor is the steady-state labor.
    const double k_ss = steady_state_labor.k_ss;
    // The strict comparison keeps the lower index when two grid points are equally near.
    std::size_t nearest = 0;
    for (std::size_t i = 0; i < grid.lines.size(); ++i)
        if (std::fabs(std::strtod(grid.lines[i].c_str(), nullptr) - k_ss) <
            std::fabs(std::strtod(grid.lines[nearest].c_str(), nullptr) - k_ss))
            nearest = i;
    const double k = std::strtod(grid.lines[nearest].c_str(), nullptr);
    // Column 20, counted from 0, is the middle of the 41 shock states. The capital there is near
    // 23.14, so 0.05 allows a drift of about 0.2 percent.
    EXPECT_NEAR(g_k[nearest][20], k, 0.05);
    EXPECT_NEAR(g_l[nearest][20], steady_state_labor.l_ss, 2e-3);
    // Capital rises with productivity, and labor too at the steady state.
    EXPECT_LT(g_k[nearest][0], g_k[nearest][40]);
    // Columns 0 and 40 are the two ends of the shock grid, where the difference is largest and
    // easily exceeds rounding in the files.
    EXPECT_LT(g_l[nearest][0], g_l[nearest][40]);
}

TEST(EgmLaborProgram, RunEndsNormallyWithItsFilesTranscriptAndSolution) {
    const ProgramResult r;
    EXPECT_EQ(r.run.exit_status, 0);
    EXPECT_EQ(r.run.stderr_text, "");
    {
        // The braces end each trace with its helper, so a failure carries the label of the group
        // it belongs to. A fatal failure in one helper does not keep the next from running.
        SCOPED_TRACE("result files");
        expect_result_files(r);
    }
    {
        SCOPED_TRACE("transcript");
        expect_transcript_in_run_order(r);
    }
    {
        SCOPED_TRACE("policy at the steady state");
        expect_steady_state_policy(r);
    }
}

// Solves the same model on the same grid with two programs and bounds the largest gap between
// their policies over all grid points and shock states. The policies are compared within
// tolerances, not bit for bit.
TEST(EgmLaborProgram, PoliciesAgreeWithValueFunctionIteration) {
    const std::string vfi = program_path("vfi_labor");
    // Skipping returns from the test here, before either program is run.
    if (!file_exists(vfi)) GTEST_SKIP() << "vfi_labor not built";
    const ProgramResult r;
    // Fatal, because the tables read next exist only if the run succeeded.
    ASSERT_EQ(r.run.exit_status, 0);
    const std::vector<std::vector<double>> g_k = read_table(r.dir.file("g_k.txt"), 14);
    const std::vector<std::vector<double>> g_l = read_table(r.dir.file("g_l.txt"), 14);
    // Both programs write g_k.txt and g_l.txt, so a shared directory would let the second run
    // replace the results of the first.
    TempDir vfi_dir;
    const testing::ProgramRun vfi_run = run_program(vfi, vfi_dir.path, {.args = testing::on_test_grid()});
    ASSERT_EQ(vfi_run.exit_status, 0);
    const std::vector<std::vector<double>> vfi_k = read_table(vfi_dir.file("g_k.txt"), 14);
    const std::vector<std::vector<double>> vfi_l = read_table(vfi_dir.file("g_l.txt"), 14);
    // The loop indexes both sets of tables by the rows of g_k, so differing row counts must end
    // the test before it.
    ASSERT_EQ(vfi_k.size(), g_k.size());
    double largest_k = 0.0;
    double largest_l = 0.0;
    for (std::size_t i = 0; i < g_k.size(); ++i)
        for (int j = 0; j < calibration.nz; ++j) {
            largest_k = std::max(largest_k, std::fabs(g_k[i][j] - vfi_k[i][j]));
            largest_l = std::max(largest_l, std::fabs(g_l[i][j] - vfi_l[i][j]));
        }
    EXPECT_LT(largest_k, 5e-3);
    EXPECT_LT(largest_l, 5e-4);
}

}  // namespace
}  // namespace growth
