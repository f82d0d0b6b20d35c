/*
 * Records are written to temporary directories through write_run_summary and read back from the
 * file, so the checks see what a reader of the record would see. sample_config and sample_figures
 * supply a filled-in run; a test copies it, changes the fields it is about and passes it to
 * written, which parses the file. The JSON type keeps keys in file order, so order can be checked
 * along with content. Reals whose digits matter are compared by bit pattern. The last two tests do
 * without written: one passes paths that cannot be written, the other has a Python reader print
 * the record.
 */
#include "common/run_summary.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "tests/support/result_file_checks.hpp"
#include "tests/support/run_program.hpp"

namespace growth {
namespace {

using testing::entries;
using testing::read_file;
using testing::TempDir;
using Json = nlohmann::ordered_json;

// Reals whose shortest decimal form is long or unusual: a single-precision
// constant widened, the smallest subnormal, the largest double, a negative
// zero.
const double widened_beta = static_cast<double>(0.99f);
// One third ends in neither binary nor decimal, so a writer that rounds to fewer digits than a
// double needs gives back other bits.
const double third = 1.0 / 3.0;
const double subnormal = std::numeric_limits<double>::denorm_min();
const double largest = std::numeric_limits<double>::max();

// Covers the four value types the read-back test tells apart: double, 64-bit integer, string and
// bool. The types are spelled out so that each entry holds the intended one. The seed is -(2^53 +
// 1), which a double cannot hold: a detour through double would give -9007199254740992.
ConfigEntries sample_config() {
    return {{"beta", widened_beta},
            {"nk", std::int64_t{1000}},
            {"tolerance", third},
            {"sigma", subnormal},
            {"rho", -0.0},
            {"alpha", largest},
            {"seed", std::int64_t{-9007199254740993}},
            {"precision", std::string("single")},
            {"output_format", std::string("both")},
            {"verbose", true}};
}

// Figures of a run that stopped early: the second loop, converged, exit_status and message tell
// the same story and must stay in step. The sum 0.1 + 0.2 is 0.30000000000000004, not 0.3. The
// product 3.0 * third rounds to exactly 1.0, so a real with a whole value must still be written as
// a real, because same_bits turns an integer down.
RunFigures sample_figures() {
    RunFigures f;
    f.program = "egm_labor";
    f.y_ss = 0.1 + 0.2;
    f.k_ss = 3.0 * third;
    f.l_ss = widened_beta / 3.0;
    f.with_labor = true;
    f.loops = {{"fixed-labor stage", 123, true, 9.5e-9, 1e-8}, {"stage loop", 7, false, third, 1e-7}};
    f.converged = false;
    f.elapsed_seconds = 12.345678901234567;
    f.cpu_seconds = 23.456789012345677;
    f.mean_euler_error = -5.123456789012345;
    f.max_euler_error = -3.987654321098765;
    f.files = {"value.txt", "g_l.txt"};
    f.exit_status = 3;
    f.message = "stage loop stopped after 7 iterations";
    f.safeguards = {{"capital recovery: Newton steps kept inside the bracket", 12}, {"labor kept", 3}};
    // The two edge counts differ, as do the mean and maximum errors, so that swapped fields show
    // up in the comparisons.
    f.grid_edge_lower = 41;
    f.grid_edge_upper = 7;
    return f;
}

// Json::parse throws on malformed text, so a record that is not valid JSON fails the calling test
// here. The file is read at once, so write_run_summary must have finished it by the time it
// returns.
Json written(const std::string& path, const ConfigEntries& config, const RunFigures& figures) {
    write_run_summary(path, config, figures);
    return Json::parse(read_file(path));
}

// The type test comes first because get<double> would also convert an integer: 1 would pass for
// 1.0. Comparing bits rather than values tells -0.0 from 0.0, which == calls equal.
bool same_bits(const Json& value, double expected) {
    return value.is_number_float() &&
           std::bit_cast<std::uint64_t>(value.get<double>()) == std::bit_cast<std::uint64_t>(expected);
}

TEST(RunSummary, ReadsBackWithEveryKeyAndTheSameBits) {
    TempDir dir;
    const ConfigEntries config = sample_config();
    const RunFigures f = sample_figures();
    const Json json = written(dir.file("summary.json"), config, f);

    // Comparing the whole list pins the order and also shows that no further key is written when
    // the run has no analyses.
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"program", "configuration", "steady_state", "loops", "safeguards",
                                              "converged", "elapsed_seconds", "cpu_seconds", "mean_euler_error",
                                              "max_euler_error", "grid_edge_periods", "files", "exit_status",
                                              "message"}));

    // The configuration in the order given, each value with its own type.
    const Json& c = json["configuration"];
    // An assertion and not an expectation, because the loop below indexes config once per item
    // read and would run past its end if the file held more.
    ASSERT_EQ(c.size(), config.size());
    std::size_t n = 0;
    for (const auto& item : c.items()) {
        const auto& [key, value] = config[n++];
        SCOPED_TRACE(key);
        EXPECT_EQ(item.key(), key);
        // Reals must match to the bit and integers must still be integers in the file. The last
        // branch takes bool for granted: std::get throws if the entry holds something else.
        if (const auto* x = std::get_if<double>(&value))
            EXPECT_TRUE(same_bits(item.value(), *x)) << item.value().dump();
        else if (const auto* i = std::get_if<std::int64_t>(&value))
            EXPECT_TRUE(item.value().is_number_integer() && item.value().get<std::int64_t>() == *i);
        else if (const auto* s = std::get_if<std::string>(&value))
            EXPECT_EQ(item.value(), *s);
        else
            EXPECT_EQ(item.value(), std::get<bool>(value));
    }

    EXPECT_EQ(json["program"], "egm_labor");
    EXPECT_TRUE(same_bits(json["steady_state"]["y_ss"], f.y_ss));
    EXPECT_TRUE(same_bits(json["steady_state"]["k_ss"], f.k_ss));
    EXPECT_TRUE(same_bits(json["steady_state"]["l_ss"], f.l_ss));
    // Indexing a const JSON array past its end is undefined, so the size is asserted before the
    // loop.
    ASSERT_EQ(json["loops"].size(), 2u);
    for (std::size_t l = 0; l < 2; ++l) {
        const Json& loop = json["loops"][l];
        EXPECT_EQ(loop["loop"], f.loops[l].loop);
        EXPECT_EQ(loop["iterations"], f.loops[l].iterations);
        EXPECT_EQ(loop["converged"], f.loops[l].converged);
        EXPECT_TRUE(same_bits(loop["last_distance"], f.loops[l].last_distance));
        EXPECT_TRUE(same_bits(loop["tolerance"], f.loops[l].tolerance));
    }
    // The safeguards in the order first needed, each with its count.
    EXPECT_EQ(json["safeguards"].dump(),
              R"({"capital recovery: Newton steps kept inside the bracket":12,"labor kept":3})");
    // An initializer list of pairs that start with a string becomes an object, while the plain
    // list of file names further down becomes an array. Equality of ordered objects depends on
    // order, so lower must come before upper.
    EXPECT_EQ(json["grid_edge_periods"], Json({{"lower", 41}, {"upper", 7}}));
    EXPECT_EQ(json["converged"], false);
    EXPECT_TRUE(same_bits(json["elapsed_seconds"], f.elapsed_seconds));
    EXPECT_TRUE(same_bits(json["cpu_seconds"], f.cpu_seconds));
    EXPECT_TRUE(same_bits(json["mean_euler_error"], f.mean_euler_error));
    EXPECT_TRUE(same_bits(json["max_euler_error"], f.max_euler_error));
    EXPECT_EQ(json["files"], Json({"value.txt", "g_l.txt"}));
    EXPECT_EQ(json["exit_status"], 3);
    EXPECT_EQ(json["message"], f.message);
    // A successful write leaves the target alone in the directory, with no temporary file beside
    // it.
    EXPECT_EQ(entries(dir.path), std::set<std::string>{"summary.json"});
}

// The analyses a run computed follow the figures every run has, under
// "moments", "irf" and "distribution"; a run that computed none has none.
TEST(RunSummary, TheAnalysesOfARun) {
    TempDir dir;
    RunFigures f = sample_figures();
    // sample_figures sets none of the analyses, and the key must then be absent, not null.
    EXPECT_FALSE(written(dir.file("none.json"), {}, f).contains("moments"));
    MomentsFigures m;
    m.periods = 100000;
    m.burn_in = 1000;
    m.hp_lambda = 1600.0;
    m.seed = 7;
    // The values go by position: the mean, then deviation, relative deviation, autocorrelation and
    // correlation with y, then the same four for the hp block. For k the relative deviation is 3.8
    // / 3.27 = 1.16. Its hp deviation is NaN, to be read back as null below.
    m.variables = {{"y", 5.6, {3.27, 1.0, 0.97, 1.0}, {0.91, 1.0, 0.71, 1.0}},
                   {"k", 74.7, {3.8, 1.16, 0.999, 0.8}, {std::nan(""), 0.2, 0.96, 0.004}}};
    f.moments = m;
    ImpulseResponseFigures irf;
    irf.periods = 2;
    irf.shock_state = 28;
    irf.base_state = 21;
    irf.shock = 0.0235;
    irf.target_shock = 0.0224;
    irf.start_capital = 74.64;
    irf.names = {"y", "k"};
    // Row i belongs to names[i] and has one value for each period, so k must come back as 0.0,
    // 0.138.
    irf.responses = {{2.35, 2.29}, {0.0, 0.138}};
    f.irf = irf;
    // Filled by position, so two neighbouring reals could be swapped without a compile error. The
    // checks below tie down the first, fifth, sixth and seventh values.
    f.distribution = DistributionFigures{74.64, 68.4, 81.3, 0.0, 2e-6, true, 168, 9e-10};
    const Json json = written(dir.file("summary.json"), {}, f);
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    EXPECT_EQ(std::vector<std::string>(keys.end() - 3, keys.end()),
              (std::vector<std::string>{"moments", "irf", "distribution"}));
    const Json& y = json["moments"]["y"];
    EXPECT_EQ(json["moments"]["periods"], 100000);
    EXPECT_EQ(json["moments"]["seed"], 7);
    EXPECT_EQ(y["mean"], 5.6);
    EXPECT_EQ(y["std"], 3.27);
    EXPECT_EQ(y["relative_std"], 1.0);
    EXPECT_EQ(y["autocorrelation"], 0.97);
    EXPECT_EQ(y["correlation_with_y"], 1.0);
    EXPECT_EQ(y["hp"]["std"], 0.91);
    EXPECT_FALSE(y["hp"].contains("mean"));
    EXPECT_TRUE(json["moments"]["k"]["hp"]["std"].is_null());
    EXPECT_EQ(json["irf"]["periods"], 2);
    EXPECT_EQ(json["irf"]["unit"], "percent");
    EXPECT_EQ(json["irf"]["shock_state"], 28);
    EXPECT_EQ(json["irf"]["k"], Json({0.0, 0.138}));
    EXPECT_EQ(json["distribution"]["mean_capital"], 74.64);
    EXPECT_EQ(json["distribution"]["last_point_share"], 2e-6);
    EXPECT_EQ(json["distribution"]["leans_on_edge"], true);
    EXPECT_EQ(json["distribution"]["iterations"], 168);
}

// l_ss keeps its value from sample_figures, so its absence from the record must follow from
// with_labor alone. Empty lists must come back as empty containers, not as null, so that a reader
// can loop over them without a special case.
TEST(RunSummary, WithoutLaborTheSteadyStateHasNoHours) {
    TempDir dir;
    RunFigures f = sample_figures();
    f.with_labor = false;
    f.loops.clear();
    f.files.clear();
    const Json json = written(dir.file("summary.json"), {}, f);
    EXPECT_EQ(json["steady_state"].size(), 2u);
    EXPECT_FALSE(json["steady_state"].contains("l_ss"));
    EXPECT_EQ(json["configuration"], Json::object());
    EXPECT_EQ(json["loops"], Json::array());
    EXPECT_EQ(json["files"], Json::array());
}

// JSON has no NaN or infinity: a figure that was not computed must read back
// as null wherever it stands, and the record must still parse.
TEST(RunSummary, NonFiniteRealsAreNull) {
    const double cases[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
    for (const double x : cases) {
        SCOPED_TRACE(x);
        TempDir dir;
        RunFigures f = sample_figures();
        f.mean_euler_error = x;
        f.max_euler_error = x;
        f.k_ss = x;
        // Only the second loop gets the bad value; the last check shows that the first loop's
        // distance keeps its bits.
        f.loops[1].last_distance = x;
        const Json json = written(dir.file("summary.json"), {{"beta", x}, {"nk", std::int64_t{5}}}, f);
        EXPECT_TRUE(json["configuration"]["beta"].is_null());
        EXPECT_EQ(json["configuration"]["nk"], 5);
        EXPECT_TRUE(json["mean_euler_error"].is_null());
        EXPECT_TRUE(json["max_euler_error"].is_null());
        EXPECT_TRUE(json["steady_state"]["k_ss"].is_null());
        EXPECT_TRUE(json["loops"][1]["last_distance"].is_null());
        EXPECT_TRUE(same_bits(json["loops"][0]["last_distance"], 9.5e-9));
    }
}

// A message with bytes that are not UTF-8 (a file name from the system) must
// not make the record unwritable.
TEST(RunSummary, MessageThatIsNotUtf8StillWrites) {
    TempDir dir;
    RunFigures f = sample_figures();
    // The byte E9 opens a three-byte UTF-8 sequence, but a full stop follows. That one byte must
    // become U+FFFD (EF BF BD) and the text around it must stay.
    f.message = "cannot write caf\xe9.txt";
    const Json json = written(dir.file("summary.json"), {}, f);
    EXPECT_EQ(json["message"], "cannot write caf\xef\xbf\xbd.txt");
}

// A summary that cannot be written names the file and the reason and leaves
// neither a temporary file nor a changed target behind.
TEST(RunSummary, UnwritablePathIsAnOutputError) {
    // The shared helper picks the paths and makes the checks; the test supplies the file name and
    // the call.
    testing::expect_unwritable_paths(
        "summary.json", [](const std::string& path) { write_run_summary(path, sample_config(), sample_figures()); });
}

// The table of tools/summarize.py (its reader in the Python package) reads the
// record as the programs write it: the writer and the reader agree on every
// key they share.
TEST(RunSummary, ReadByTheSummaryTool) {
    const std::string python = "/usr/bin/python3";
    TempDir dir;
    RunFigures f = sample_figures();
    write_run_summary(dir.file("summary.json"), sample_config(), f);
    const char* script = R"(
import sys
sys.path.insert(0, sys.argv[1] + "/python")
from growth_solvers.summary_record import read_run_figures
figures, problem = read_run_figures("summary.json", "egm_labor")
print(repr(figures.elapsed_seconds), repr(figures.cpu_seconds), repr(figures.mean_log10_euler_path),
      repr(figures.max_log10_euler_grid), figures.iterations, figures.completed)
print(problem)
)";
    testing::RunOptions options;
    // With -c, sys.argv[0] is "-c" itself, so the source directory arrives as sys.argv[1]. The
    // script opens summary.json by its bare name and therefore has to run in dir.path.
    options.args = {"-c", script, TEST_SOURCE_DIR};
    options.timeout_seconds = 120;
    // Keeps Python from leaving __pycache__ folders in the source tree.
    options.env = {{"PYTHONDONTWRITEBYTECODE", "1"}};
    const testing::ProgramRun run = testing::run_program(python, dir.path, options);
    ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
    // repr prints the shortest digits that give the same double, so the literals of sample_figures
    // must reappear unchanged. The 7 is the count of the second loop, not the 123 of the first or
    // their sum. The problem line joins the exit status and the message.
    EXPECT_EQ(run.stdout_text,
              "12.345678901234567 23.456789012345677 -5.123456789012345 -3.987654321098765 7 False\n"
              "exit status 3: stage loop stopped after 7 iterations\n");
}

}  // namespace
}  // namespace growth
