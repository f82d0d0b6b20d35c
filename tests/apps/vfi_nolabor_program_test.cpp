// The built vfi_nolabor program, run in a temporary directory.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/apps/nolabor_program_checks.hpp"
#include "tests/apps/seeded_path.hpp"
#include "tests/support/program_grid.hpp"
#include "tests/support/run_program.hpp"

namespace growth::testing {
namespace {

TEST(VfiNolaborProgram, TranscriptFilesAndSolution) {
    const TempDir dir;
    const ProgramRun run = run_program(program_path("vfi_nolabor"), dir.path, {.args = seeded_path(on_test_grid())});
    ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
    EXPECT_EQ(run.stderr_text, "");
    const Records out = split_records(run.stdout_text);
    EXPECT_TRUE(out.all_crlf);
    const double mean_error = expect_transcript(out, NolaborProgram::Vfi, test_grid_nk());
    // Seeded, the path's mean error is the same in every build. Over all 86400
    // seeds of the time of day (the default run's seed) the mean lies in
    // [-4.23, -4.17] at 200 points and [-4.34, -4.31] at 1000.
    expect_seeded_mean("vfi_nolabor", test_grid_nk(), mean_error, -3.5);
    expect_result_files(dir, NolaborProgram::Vfi, test_grid_nk());

    // The endogenous-grid program solves the same model: the capital policies
    // agree to within a grid step everywhere and far closer on average.
    const TempDir other;
    const ProgramRun egm = run_program(program_path("egm_nolabor"), other.path, {.args = on_test_grid()});
    ASSERT_EQ(egm.exit_status, 0) << egm.stderr_text;
    const std::vector<double> grid = read_numbers(dir.file("grid_k.txt"));
    const std::vector<double> vfi_k = read_numbers(dir.file("g_k.txt"));
    const std::vector<double> egm_k = read_numbers(other.file("g_k.txt"));
    ASSERT_EQ(vfi_k.size(), egm_k.size());
    ASSERT_EQ(vfi_k.size(), 41 * grid.size());
    const double step = grid[1] - grid[0];
    double largest = 0.0, total = 0.0;
    for (std::size_t e = 0; e < vfi_k.size(); ++e) {
        const double d = std::fabs(vfi_k[e] - egm_k[e]);
        largest = std::fmax(largest, d);
        total += d;
    }
    EXPECT_LT(largest, step);
    EXPECT_LT(total / static_cast<double>(vfi_k.size()), 0.1 * step);
}

}  // namespace
}  // namespace growth::testing
