// The built egm_nolabor program, run in a temporary directory.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "tests/apps/nolabor_program_checks.hpp"
#include "tests/apps/seeded_path.hpp"
#include "tests/support/program_grid.hpp"
#include "tests/support/run_program.hpp"

namespace growth::testing {
namespace {

TEST(EgmNolaborProgram, TranscriptFilesAndSolution) {
    const TempDir dir;
    const ProgramRun run = run_program(program_path("egm_nolabor"), dir.path, {.args = seeded_path(on_test_grid())});
    ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
    EXPECT_EQ(run.stderr_text, "");
    const Records out = split_records(run.stdout_text);
    EXPECT_TRUE(out.all_crlf);
    const double mean_error = expect_transcript(out, NolaborProgram::Egm, test_grid_nk());
    // Seeded, the path's mean error is the same in every build. Over all 86400
    // seeds of the time of day (the default run's seed) the mean lies in
    // [-4.80, -4.72] at 200 points and [-4.81, -4.74] at 1000.
    expect_seeded_mean("egm_nolabor", test_grid_nk(), mean_error, -4.0);
    expect_result_files(dir, NolaborProgram::Egm, test_grid_nk());

    // Record 9 of value.txt: the last value of row 1 and the first four of row 2.
    const Records value = split_records(read_file(dir.file("value.txt")));
    ASSERT_GE(value.lines.size(), 9u);
    const std::vector<double> all = read_numbers(dir.file("value.txt"));
    std::istringstream record9(value.lines[8]);
    for (std::size_t e = 40; e < 45; ++e) {
        double x;
        record9 >> x;
        EXPECT_EQ(x, all[e]);
    }

    // Positive consumption everywhere, next capital near current capital.
    const std::vector<double> grid = read_numbers(dir.file("grid_k.txt"));
    const std::vector<double> g_c = read_numbers(dir.file("g_c.txt"));
    const std::vector<double> g_k = read_numbers(dir.file("g_k.txt"));
    ASSERT_EQ(g_c.size(), 41 * grid.size());
    for (std::size_t e = 0; e < g_c.size(); ++e) {
        EXPECT_GT(g_c[e], 0.0);
        const double k = grid[e / 41];
        EXPECT_NEAR(g_k[e], k, 0.1 * k);
    }
}

}  // namespace
}  // namespace growth::testing
