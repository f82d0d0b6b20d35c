// The whole vfi_labor program, run as its users run it: in an empty directory,
// with no argument but the seed of its simulated path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/calibration.hpp"
#include "tests/apps/seeded_path.hpp"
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

// Constructing a ProgramResult performs the run and splits its standard output into records, so
// the test works only from the exit status, the two output streams and the files left in the
// directory. File shapes are checked first, then the transcript, then the solution itself. That
// order matters: read_table cuts records at fixed columns and relies on the widths asserted in the
// file loop. In the transcript, a cursor steps over a number of sweep records not known
// beforehand, and the closing lines are located relative to where it stops.
struct ProgramResult {
    TempDir dir;
    testing::ProgramRun run;
    Records transcript;
    ProgramResult() {
        run = run_program(program_path("vfi_labor"), dir.path, {.args = testing::seeded_path(testing::on_test_grid())});
        transcript = split_records(run.stdout_text);
    }
};

// Leading blanks are skipped, so a right-justified field can be passed whole. Text that holds no
// number gives 0.0 rather than an error, so a field of asterisks would read as zero.
double number(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

// Returns one row per record, indexed from 0 by capital point and then by shock state. Fields are
// found by position, not by separators: with width 14, field 20 starts at column 280. A record too
// short to reach a field's start makes substr throw std::out_of_range.
std::vector<std::vector<double>> read_table(const std::string& path, std::size_t width) {
    std::vector<std::vector<double>> rows;
    for (const std::string& line : split_records(read_file(path)).lines) {
        std::vector<double> row;
        for (int f = 0; f < calibration.nz; ++f) row.push_back(number(line.substr(f * width, width)));
        rows.push_back(row);
    }
    return rows;
}

TEST(VfiLaborProgram, RunEndsNormallyWithItsFilesTranscriptAndSolution) {
    const ProgramResult r;
    // Stops the test here on failure, with the program's own error text, because everything below
    // reads what a finished run has written.
    ASSERT_EQ(r.run.exit_status, 0) << r.run.stderr_text;
    EXPECT_EQ(r.run.stderr_text, "");

    {
        SCOPED_TRACE("result files");
        // The tables over capital have one record per grid point, so their expected length follows
        // the test grid. Their widths come from 41 shock states: 41 * 20 = 820 and 41 * 14 = 574.
        const auto nk = static_cast<std::size_t>(test_grid_nk());
        const struct {
            const char* name;
            std::size_t records;
            std::size_t width;  // 0: not checked
        } files[] = {
            {"Tauchen.txt", 1167, 0}, {"transition.txt", 187, 0}, {"grid_k.txt", nk, 20},
            {"euler_errors.txt", nk, 820}, {"value.txt", nk, 820}, {"g_l.txt", nk, 574},
            {"g_k.txt", nk, 574},     {"g_c.txt", nk, 574},
        };
        for (const auto& f : files) {
            ASSERT_TRUE(file_exists(r.dir.file(f.name))) << f.name;
            const Records records = split_records(read_file(r.dir.file(f.name)));
            EXPECT_TRUE(records.all_crlf) << f.name;
            EXPECT_EQ(records.lines.size(), f.records) << f.name;
            for (const std::string& line : records.lines) {
                if (f.width != 0) {
                    ASSERT_EQ(line.size(), f.width) << f.name;
                }
                ASSERT_EQ(line.find('*'), std::string::npos) << f.name << ": a value did not fit";
            }
        }
        // 9 values per record: rows of the matrix run on across records.
        const Records transition = split_records(read_file(r.dir.file("transition.txt")));
        // The matrix has 41 * 41 = 1681 values of 20 characters. That fills 186 records of 9
        // values (180 characters) and leaves 7 for record 187 (140 characters).
        EXPECT_EQ(transition.lines.front().size(), 180u);
        EXPECT_EQ(transition.lines.back().size(), 140u);
    }

    const std::vector<std::string>& lines = r.transcript.lines;
    {
        SCOPED_TRACE("transcript");
        EXPECT_TRUE(r.transcript.all_crlf);
        const std::vector<std::string> head = {
            "  ",
            " Beginning of the Program Value Function Iteration",
            "  ",
            " Steady State values",
            " Output:    1.74188629791393      Capital:    23.1408457260798      Labor: ",
            "  0.310537106157275     ",
            "  ",
            " For the stochastic shock, Tauchen`s approximation method with          41 ",
            " points will be used.",
            "  ",
            " Beginning the iteration of the value function with an initial linear guess ",
            " and the sup norm with a tolerance of   9.999999974752427E-007",
            "  ",
            "  ",
        };
        // Guards the fixed indexes below: the head has 14 lines, so more than 16 lines must exist
        // before lines[16] is read.
        ASSERT_GT(lines.size(), head.size() + 2);
        for (std::size_t i = 0; i < head.size(); ++i) EXPECT_EQ(lines[i], head[i]) << "line " << i;
        EXPECT_EQ(lines[14].rfind(" Grid generated with ", 0), 0u);
        EXPECT_EQ(lines[16], "  ");

        // One progress record per sweep, its labor change wrapped onto a
        // second line, numbered from 1; only the last sweep has converged.
        std::size_t at = 17;
        std::int32_t sweep = 0;
        double sup_norm = 0.0;
        // Each pass takes two lines, hence the at + 1 bound. The columns of the first are the
        // label (0 to 11), the sweep number (12 to 23), " sup_norm =" (24 to 34), the norm (35 to
        // 58) and the closing words (59 to 75), 76 characters in all.
        while (at + 1 < lines.size() && lines[at].rfind(" Iteration =", 0) == 0) {
            const std::string& first = lines[at];
            ASSERT_EQ(first.size(), 76u) << first;
            EXPECT_EQ(first.substr(24, 11), " sup_norm =");
            EXPECT_EQ(first.substr(59), " and labor change");
            EXPECT_EQ(std::atoi(first.substr(12, 12).c_str()), ++sweep);
            // Here sup_norm still holds the previous sweep's value, so this must come before the
            // assignment below.
            if (sweep > 1) {
                EXPECT_GE(sup_norm, calibration.tolerance) << "converged before sweep " << sweep;
            }
            sup_norm = number(first.substr(35, 24));
            EXPECT_EQ(lines[at + 1].size(), 24u);
            at += 2;
        }
        // Without this, a transcript with no sweep records would pass the next check, since
        // sup_norm starts at 0.
        EXPECT_GT(sweep, 1);
        EXPECT_LT(sup_norm, calibration.tolerance);
        const std::vector<std::string> closing = {"  ", " Successfully converged with sup_norm ", "  "};
        ASSERT_LT(at + 14, lines.size());
        EXPECT_EQ(lines[at], "  ");
        EXPECT_EQ(lines[at + 1].rfind(" Successfully converged with sup_norm ", 0), 0u);
        // The prefix is 38 characters long, so the number starts at column 38. It must equal the
        // norm parsed from the last sweep record exactly.
        EXPECT_EQ(number(lines[at + 1].substr(38)), sup_norm);
        EXPECT_EQ(lines[at + 2], "  ");
        EXPECT_EQ(lines[at + 3].rfind(" Elapsed time in the main program =", 0), 0u);
        EXPECT_EQ(lines[at + 4], "  ");
        EXPECT_EQ(lines[at + 5], "  ");
        EXPECT_EQ(lines[at + 6], " the mean euler equation errors on the simulated path is");
        EXPECT_EQ(lines[at + 8], "  ");
        EXPECT_EQ(lines[at + 9], " the maximun euler equation error is");
        EXPECT_EQ(lines[at + 11], "  ");
        EXPECT_EQ(lines[at + 12].rfind(" Program has used", 0), 0u);
        EXPECT_EQ(lines[at + 13].rfind(" with ", 0), 0u);
        const std::vector<std::string> tail = {"  ", " End of the program", "  "};
        // Exactly 17 lines follow the last sweep record, so extra output at the end fails too, and
        // the three tail reads stay in range.
        ASSERT_EQ(lines.size(), at + 17);
        for (std::size_t i = 0; i < tail.size(); ++i) EXPECT_EQ(lines[at + 14 + i], tail[i]);

        // Accurate to well below a thousandth along the simulated path. Seeded,
        // the path's mean error is the same in every build. Over all 86400
        // seeds of the time of day (the default run's seed) the mean lies in
        // [-3.92, -3.87] at 200 points, [-4.20, -4.17] at 1000.
        testing::expect_seeded_mean("vfi_labor", test_grid_nk(), number(lines[at + 7]), -3.5);
        // A maximum cannot lie below the mean of the same errors, so it gets a looser limit of its
        // own.
        EXPECT_LT(number(lines[at + 10]), -2.0);
    }

    {
        SCOPED_TRACE("solution near the steady state");
        const std::vector<std::vector<double>> g_k = read_table(r.dir.file("g_k.txt"), 14);
        const std::vector<std::vector<double>> g_l = read_table(r.dir.file("g_l.txt"), 14);
        const std::vector<std::vector<double>> g_c = read_table(r.dir.file("g_c.txt"), 14);
        const Records grid = split_records(read_file(r.dir.file("grid_k.txt")));
        const double k_ss = steady_state_labor.k_ss;
        // Picks the grid point closest to steady-state capital, since the grid need not contain
        // that value. The strict comparison keeps the lower index on a tie.
        std::size_t nearest = 0;
        for (std::size_t i = 0; i < grid.lines.size(); ++i)
            if (std::fabs(number(grid.lines[i]) - k_ss) < std::fabs(number(grid.lines[nearest]) - k_ss)) nearest = i;
        const double k = number(grid.lines[nearest]);
        // Column 20 is the middle of the 41 shock states. There, capital chosen at the steady
        // state should roughly reproduce itself, and consumption should be output less the
        // investment that replaces depreciation. The tolerances allow for the distance between the
        // nearest grid point and k_ss.
        EXPECT_NEAR(g_k[nearest][20], k, 0.1);
        EXPECT_NEAR(g_l[nearest][20], steady_state_labor.l_ss, 2e-3);
        EXPECT_NEAR(g_c[nearest][20], steady_state_labor.y_ss - calibration.delta * k_ss, 0.02);
        // Capital and labor rise with productivity.
        EXPECT_LT(g_k[nearest][0], g_k[nearest][40]);
        EXPECT_LT(g_l[nearest][0], g_l[nearest][40]);
    }
}

}  // namespace
}  // namespace growth
