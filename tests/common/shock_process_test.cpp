// The shock processes of a configuration: a chain file read and checked (a
// matrix that is not square, a negative entry, a row whose sum is off 1 by
// more than 1e-12, states out of order: refused naming the row or state), nz
// taken from it, and the keys that only make sense together.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "common/chain_file.hpp"
#include "common/model.hpp"
#include "common/run_config.hpp"
#include "tests/support/run_program.hpp"

namespace growth {
namespace {

// Row 2 moves to state 3 with 0.05 while row 3 moves to state 2 with 0.1, so a matrix read with
// rows and columns swapped gives different numbers. The bare 0 entries are TOML integers among
// floats and must load as 0.0.
const char* const good_chain =
    "states = [-0.02, 0.0, 0.02]\n"
    "transition = [[0.9, 0.1, 0], [0.05, 0.9, 0.05], [0, 0.1, 0.9]]\n";

// The unnamed stream is destroyed at the end of its statement, which flushes and closes the file.
// The text is therefore on disk before the path is returned and the configuration code opens it.
std::string written(const testing::TempDir& dir, const std::string& name, const std::string& text) {
    std::ofstream(dir.file(name)) << text;
    return dir.file(name);
}

// The settings in more come after the two that select the file. A ConfigError is not caught here,
// so a chain refused by mistake fails the calling test with its message.
RunConfig with_file(const std::string& path, std::vector<std::string> more = {}) {
    std::vector<std::string> sets = {"shock_process=file", "shock_file=" + path};
    sets.insert(sets.end(), more.begin(), more.end());
    return resolve_config(std::nullopt, sets);
}

// Catches ConfigError alone; another exception type escapes and fails the test. When nothing is
// thrown the result is "accepted", which contains none of the phrases the tests search for, so a
// missing refusal fails their find.
std::string refusal(const std::vector<std::string>& sets) {
    try {
        resolve_config(std::nullopt, sets);
    } catch (const ConfigError& error) {
        return error.what();
    }
    return "accepted";
}

TEST(ChainFile, AGoodFileGivesItsChainAndItsNumberOfStates) {
    const testing::TempDir dir;
    const RunConfig config = with_file(written(dir, "chain.toml", good_chain));
    EXPECT_EQ(config.calibration.nz, 3);
    EXPECT_EQ(config.shocks.chain.states, (std::vector<double>{-0.02, 0.0, 0.02}));
    // Indices start at 1 and the row is the current state: (2, 3) is the last number of the file's
    // second row. The swapped entry (3, 2) would give 0.1.
    EXPECT_EQ(config.shocks.chain.transition(2, 3), 0.05);
    EXPECT_EQ(config.shocks.chain.transition(1, 3), 0.0);
    const Model model = build_model(config.calibration, ModelVariant::NoLabor, config.shocks);
    EXPECT_EQ(model.chain.z, config.shocks.chain.states);
    // The expected value is the same sum, added from left to right, and not 1.0: the comparison is
    // exact and the rounded sum need not be 1.
    EXPECT_EQ(model.chain.transition_cdf(2, 3), 0.05 + 0.9 + 0.05);
    EXPECT_EQ(model.nz(), 3);
}

TEST(ChainFile, FaultsAreRefusedNamingTheirPlace) {
    const struct {
        const char* text;
        const char* says;
    } cases[] = {
        {"states = [0.0, 0.1]\ntransition = [[1.0, 0.0]]\n", "1 rows for 2 states"},
        {"states = [0.0, 0.1]\ntransition = [[1.0, 0.0], [0.5]]\n", "transition row 2 has 1 entries for 2 states"},
        {"states = [0.0, 0.1]\ntransition = [[1.0, 0.0], [-0.5, 1.5]]\n", "transition row 2, column 1 is negative"},
        {"states = [0.0, 0.1]\ntransition = [[0.5, 0.5], [0.5, 0.5000001]]\n", "transition row 2 sums to"},
        {"states = [0.0, 0.1]\ntransition = [[0.5, 0.5], [0.5, 0.5000000000001]]\n", ""},  // within 1e-12
        {"states = [0.1, 0.0]\ntransition = [[0.5, 0.5], [0.5, 0.5]]\n", "state 2 (0) is not above state 1"},
        {"states = [0.0, 0.0]\ntransition = [[0.5, 0.5], [0.5, 0.5]]\n", "state 2 (0) is not above state 1"},
        {"states = [0.0]\ntransition = [[1.0]]\n", "1 states: a chain has 2 to 10000"},
        {"states = [0.0, nan]\ntransition = [[0.5, 0.5], [0.5, 0.5]]\n", "state 2 is not a finite number"},
        {"states = [0.0, 0.1]\ntransition = [[0.5, 0.5], [0.5, inf]]\n", "row 2, column 2 is not a finite number"},
        {"states = [0.0, \"x\"]\ntransition = [[0.5, 0.5], [0.5, 0.5]]\n", "state 2 is not a number"},
        {"states = [0.0, 0.1]\ntransition = [[0.5, 0.5], 7]\n", "transition row 2 is not an array"},
        {"states = [0.0, 0.1]\n", "no 'transition' array"},
        {"states = 3\ntransition = [[1.0]]\n", "'states' is not an array"},
        {"states = [0.0, 0.1]\ntransition = [[0.5, 0.5], [0.5, 0.5]]\nrho = 0.9\n", "unknown key 'rho'"},
        {"states = [0.0, 0.1\n", "malformed TOML"},
    };
    const testing::TempDir dir;
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A new file name for each case, so the path looked for in the message belongs to this
        // case and not to an earlier one.
        const std::string path = written(dir, "chain" + std::to_string(k++) + ".toml", c.text);
        const std::string message = refusal({"shock_process=file", "shock_file=" + path});
        // A case with no phrase to look for is one that must load.
        if (*c.says == '\0') {
            EXPECT_EQ(message, "accepted");
            continue;
        }
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        // Whatever the fault, the message must also name the key and the path, so that the user
        // knows which file to mend.
        EXPECT_NE(message.find("key 'shock_file' '" + path + "'"), std::string::npos) << message;
    }
}

// shock_file and shock_process = "file" need each other: either one alone is refused, and so is a
// file next to another process.
TEST(ChainFile, TheKeysThatGoTogether) {
    const testing::TempDir dir;
    const std::string path = written(dir, "chain.toml", good_chain);
    EXPECT_NE(refusal({"shock_process=file"}).find("needs key 'shock_file'"), std::string::npos);
    EXPECT_NE(refusal({"shock_file=" + path}).find("read only with shock_process = \"file\""), std::string::npos);
    EXPECT_NE(refusal({"shock_process=rouwenhorst", "shock_file=" + path}).find("shock_process is \"rouwenhorst\""),
              std::string::npos);
    // The chain has three states, so nz=5 contradicts it. An nz that agrees, as in the next check,
    // is accepted.
    EXPECT_NE(refusal({"shock_process=file", "shock_file=" + path, "nz=5"}).find("key 'nz' = 5 disagrees with the 3"),
              std::string::npos);
    EXPECT_EQ(with_file(path, {"nz=3"}).calibration.nz, 3);
    EXPECT_NE(refusal({"shock_process=markov"}).find("out of range"), std::string::npos);
    EXPECT_NE(refusal({"shock_process=file", "shock_file=" + dir.file("missing.toml")}).find("cannot be read"),
              std::string::npos);
    // The path exists here, unlike the missing file above, and gets a reason of its own.
    EXPECT_NE(refusal({"shock_process=file", "shock_file=" + dir.path}).find("it is a folder"), std::string::npos);
}

// A relative name in a configuration file is the file's neighbour, from
// wherever the run starts, and the run records it absolute: the recorded
// configuration reads the same chain again.
TEST(ChainFile, ARelativeNameIsTakenFromTheConfigurationFilesFolder) {
    const testing::TempDir dir;
    written(dir, "chain.toml", good_chain);
    const std::string config = written(dir, "run.toml", "shock_process = \"file\"\nshock_file = \"chain.toml\"\n");
    const RunConfig resolved = resolve_config(config, {});
    // The working folder is never set to dir, so this path can only come from joining the name to
    // the folder of run.toml.
    EXPECT_EQ(*resolved.shocks.file, dir.file("chain.toml"));
    const std::string again = written(dir, "again.toml", config_as_toml(resolved));
    // Comparing all entries, not just the path, shows that writing the configuration out and
    // reading it again loses nothing.
    EXPECT_EQ(config_entries(resolve_config(again, {})), config_entries(resolved));
}

TEST(ShockProcess, RouwenhorstTakesTheCalibrationsRhoSigmaAndNz) {
    const RunConfig config = resolve_config(std::nullopt, {"shock_process=rouwenhorst", "nz=9", "rho=0.99"});
    const Model model = build_model(config.calibration, ModelVariant::NoLabor, config.shocks);
    EXPECT_EQ(model.shock_process, ShockProcess::Rouwenhorst);
    // Stops the test on a wrong size before the matrix is indexed below.
    ASSERT_EQ(model.chain.z.size(), 9u);
    // In a Rouwenhorst chain of n states the chance of staying in the lowest is p^(n-1) with p =
    // (1 + rho) / 2. Here rho = 0.99 gives p = 0.995, and nine states give p^8, about 0.9607. rho
    // is taken from the calibration, so the expected value uses the very number the model was
    // built with.
    const double p = (1.0 + config.calibration.rho) / 2.0;
    EXPECT_NEAR(model.chain.transition(1, 1), std::pow(p, 8), 1e-15);
}

}  // namespace
}  // namespace growth
