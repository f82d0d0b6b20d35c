// Checks shared by the whole-program tests of the two programs without labor:
// the transcript's records in order and the shape of every result file.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.hpp"

namespace growth::testing {

// Checks a finished run of either program against the layout expected of it, with the enum
// choosing between the two where they differ. The transcript is read with one cursor that moves
// forward record by record, so the order of the checks is the order of the output. The result
// files are checked by record count and line length, not by value; the numbers can be read
// separately for that. Callers pass as nk the number of capital points the program ran with, while
// the 41 shock states are fixed in the expected text and sizes.
enum class NolaborProgram { Vfi, Egm };

// Right-aligns the value, so 50 in a width of 12 gives ten spaces and then 50. A number wider than
// the field is not cut.
inline std::string integer_field(int value, int width) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%*d", width, value);
    return buffer;
}

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
inline bool starts_with(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}
// The size test comes first because the unsigned subtraction would wrap for a string shorter than
// the suffix.
inline bool ends_with(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Walks the transcript record by record; returns the mean path error printed.
inline double expect_transcript(const Records& out, NolaborProgram program, int nk) {
    const std::vector<std::string>& l = out.lines;
    std::size_t r = 0;
    // Past the end it returns a placeholder and leaves r alone, so a short transcript gives
    // mismatches instead of reads out of range.
    auto next = [&]() -> std::string { return r < l.size() ? l[r++] : std::string("<end of transcript>"); };
    // next() has already moved r when the message is built, so records are counted from 1.
    auto expect_line = [&](const std::string& text) { EXPECT_EQ(next(), text) << "record " << r; };

    expect_line("  ");
    expect_line(" Beginning of the Program Value Function Iteration");
    expect_line("  ");
    expect_line(" Steady State values");
    expect_line(" Output:    5.60926943471849      Capital:    74.5187781661103     ");
    expect_line("  ");
    expect_line(" For the stochastic shock, Tauchen`s approximation method with          41 ");
    expect_line(" points will be used.");
    expect_line("  ");
    if (program == NolaborProgram::Vfi) {
        expect_line(" Beginning the iteration of the value function with an initial linear guess ");
        expect_line(" and the sup norm with a tolerance of   9.999999974752427E-007");
        expect_line("  ");
    }
    expect_line("  ");
    expect_line(" Grid generated with " + integer_field(nk, 12) + " grid points with step size of");
    const std::string step_line = next();
    EXPECT_TRUE(ends_with(step_line, " and coverage of +-   25.0000000000000      percent")) << step_line;
    expect_line("  ");

    if (program == NolaborProgram::Vfi) {
        int sweep = 0;
        // Looks at the record without consuming it, so the first one with another beginning is
        // left for the checks that follow.
        while (r < l.size() && starts_with(l[r], "Iteration =")) {
            ++sweep;
            // 11 characters of label, 4 of sweep number and 18 of text make 33; the 49 checked
            // next leave 16 for the distance. Sweeps must be numbered from 1 without gaps.
            EXPECT_EQ(l[r].substr(0, 33), "Iteration =" + integer_field(sweep, 4) + "   with sup_norm =");
            EXPECT_EQ(l[r].size(), 49u) << l[r];
            ++r;
        }
        EXPECT_GT(sweep, 100);
        expect_line("  ");
        EXPECT_TRUE(starts_with(next(), " Successfully converged with sup_norm   9.")) << l[r - 1];
    } else {
        int records = 0;
        while (r < l.size() && starts_with(l[r], " Iteration: ")) {
            ++records;
            // Progress is printed every 50 iterations, so the third record must carry 150. The
            // compared part is 12 + 12 + 11 = 35 characters.
            EXPECT_EQ(l[r].substr(0, 35), " Iteration: " + integer_field(50 * records, 12) + " Tolerance ");
            ++r;
        }
        EXPECT_GT(records, 5);
    }

    expect_line("  ");
    const std::string elapsed = next();
    EXPECT_TRUE(starts_with(elapsed, " Elapsed time in the main program =") && ends_with(elapsed, " sec")) << elapsed;
    expect_line("  ");
    expect_line("  ");
    expect_line(" the mean euler equation errors on the simulated path is");
    // stod skips leading blanks and throws when there is no number, so a missing record ends the
    // test here with an exception.
    const double mean = std::stod(next());
    expect_line("  ");
    expect_line(" the maximun euler equation error is");
    const double largest = std::stod(next());
    // Whatever the seed (the time of day): the path's errors are interpolated
    // between grid errors, none above the largest.
    EXPECT_LT(mean, largest);
    EXPECT_LT(largest, 0.0);
    expect_line("  ");
    const std::string cpu = next();
    EXPECT_TRUE(starts_with(cpu, " Program has used ") && ends_with(cpu, " seconds of CPU time,")) << cpu;
    const std::string split = next();
    EXPECT_TRUE(starts_with(split, " with ") && ends_with(split, " seconds of system time.")) << split;
    expect_line("  ");
    expect_line(" End of the program");
    expect_line("  ");
    // Fails when records remain that no check has consumed.
    EXPECT_EQ(r, l.size()) << "records after the end";
    return mean;
}

// The last record has its own width because a table run on over several records may end in a
// shorter one.
struct FileShape {
    std::string name;
    std::size_t records;
    std::size_t width;       // characters of every record but the last; 0: not checked
    std::size_t last_width;  // characters of the last record
};

// A failed ASSERT returns from this function only, so the caller still goes on to the next file.
inline void expect_file_shape(const TempDir& dir, const FileShape& shape) {
    SCOPED_TRACE(shape.name);
    ASSERT_TRUE(file_exists(dir.file(shape.name)));
    const Records file = split_records(read_file(dir.file(shape.name)));
    EXPECT_TRUE(file.all_crlf);
    ASSERT_EQ(file.lines.size(), shape.records);
    // A width of 0 also turns off the check of last_width.
    if (shape.width == 0) return;
    for (std::size_t i = 0; i + 1 < file.lines.size(); ++i) ASSERT_EQ(file.lines[i].size(), shape.width) << i + 1;
    EXPECT_EQ(file.lines.back().size(), shape.last_width);
}

// Every result file with its number of records and their lengths.
inline void expect_result_files(const TempDir& dir, NolaborProgram program, int nk) {
    const auto n = static_cast<std::size_t>(nk);
    const bool vfi = program == NolaborProgram::Vfi;
    expect_file_shape(dir, {"Tauchen.txt", 1167, 0, 0});
    // 1681 probabilities, 9 or 41 to a record.
    expect_file_shape(dir,
                      vfi ? FileShape{"transition.txt", 187, 180, 140} : FileShape{"transition.txt", 41, 820, 820});
    expect_file_shape(dir, {"grid_k.txt", n, 20, 20});
    expect_file_shape(dir, {"euler_errors.txt", n, 820, 820});
    // One row per record, or the table's values running on five to a record.
    const std::size_t values = 41 * n;
    // Numbers take 20 characters each. With nk = 201 there are 8241 values: 1649 records, the last
    // holding 1 value in 20 characters. With nk = 1000 the 41000 values divide evenly, and the
    // remainder 0 becomes 5, a full last record of 100.
    const std::size_t rest = values % 5 == 0 ? 5 : values % 5;
    for (const char* name : {"value.txt", "g_c.txt", "g_k.txt"})
        expect_file_shape(dir, vfi ? FileShape{name, n, 820, 820} : FileShape{name, (values + 4) / 5, 100, 20 * rest});
    EXPECT_FALSE(file_exists(dir.file("g_l.txt")));
}

// Stops at the first text that is not a number, so callers should check the count. Line ends,
// carriage returns included, are skipped as white space.
inline std::vector<double> read_numbers(const std::string& path) {
    std::istringstream in(read_file(path));
    std::vector<double> numbers;
    double x;
    while (in >> x) numbers.push_back(x);
    return numbers;
}

}  // namespace growth::testing
