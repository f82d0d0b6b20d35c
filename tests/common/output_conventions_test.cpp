// The worked examples of the output layer, one table: each case produces the
// records of one write and states them exactly, or (for whole tables) states
// the run of record lengths and a few records in full.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/formatted.hpp"
#include "common/free_form.hpp"
#include "common/number_format.hpp"

namespace growth {
namespace {

using Lines = std::vector<std::string>;

// Runs apply in order from the first record: {{13, 72}, {1, 48}} puts 72 characters in records 1
// to 13 and 48 in record 14, and demands 14 records in all.
struct RecordRun {
    std::size_t count;   // this many consecutive records
    std::size_t length;  // of this many characters each
};

// The number must be at least 1, because the test checks only its upper end before subtracting 1
// to index the lines.
struct SpotRecord {
    std::size_t number;  // 1-based
    std::string text;
};

// An empty member means that its check is skipped, not that no output is expected. Rows with few
// records stop after expected; the longer ones pass {} for it and fill shape, and may leave spots
// empty when the lengths are enough.
struct WorkedExample {
    const char* what;
    // Run inside the test, not while the table is being built, so a failure is reported under the
    // name of its case.
    std::function<Lines()> produce;
    Lines expected{};                 // every record, when they are few
    std::vector<RecordRun> shape{};   // otherwise the record lengths ...
    std::vector<SpotRecord> spots{};  // ... and some records in full
};

Lines free_form(std::initializer_list<Item> items) { return free_form_lines(items); }

// The layout is parsed on every call, so a malformed notation throws while its own case is
// running.
Lines formatted(const char* layout, std::initializer_list<Item> items) {
    return formatted_lines(parse_layout(layout), items);
}

Lines blank_record_lines() {
    std::string out;
    TextSink sink = memory_sink(out);
    blank_record(sink);
    // Drops the two characters that end the record, which leaves the two blanks compared below.
    // The sink must have written at least those two, since the unsigned subtraction would wrap on
    // a shorter string.
    return {out.substr(0, out.size() - 2)};
}

// Entry (i, j) = 1000 i + j: every value names its own place.
Table numbered_table(std::int32_t nk, std::int32_t nz) {
    Table t = make_table(nk, nz);
    for (std::int32_t j = 1; j <= nz; ++j) {
        // The values stay unique only while nz is below 1000: with 1001 columns, entry (1, 1001)
        // would equal entry (2, 1), both 2001.
        for (std::int32_t i = 1; i <= nk; ++i) t(i, j) = 1000.0 * i + j;
    }
    return t;
}

// The entries go out row by row, and the layout starts again whenever its fields are used up, so
// rows need not begin a record. Under 9F20.10 the 1681 entries of a 41 x 41 table fill 186 records
// and leave 7 for a last one of 140 characters; record 5 holds entries 37 to 45, which are (1, 37)
// to (1, 41) and then (2, 1) to (2, 4).
Lines table_lines(std::int32_t nk, std::int32_t nz, const char* layout) {
    const Table t = numbered_table(nk, nz);
    return formatted(layout, {Item::rows_of(t)});
}

Lines one_field(std::string field) { return {std::move(field)}; }

// At namespace scope because the lambdas below name it without a capture and pass a span over its
// storage. The values are all equal, so only record lengths and counts can show one lost or
// repeated.
const std::vector<double> forty_one_values(41, 0.5);

// In the free-form cases a double takes 24 columns in either form and an integer takes 12. The
// plain form shows 15 significant digits and ends in five blanks; the exponent form shows 16
// digits and fills its field to the end.
const std::vector<WorkedExample> worked_examples = {
    // Fixed-point fields.
    {"F20.10 of k_ss", [] { return one_field(format_fixed(23.14084572607978, 20, 10)); }, {"       23.1408457261"}},
    {"F14.7 of k_ss", [] { return one_field(format_fixed(23.14084572607978, 14, 7)); }, {"    23.1408457"}},
    {"F20.10 of a small negative",
     [] { return one_field(format_fixed(-0.002506807870344646, 20, 10)); },
     {"       -0.0025068079"}},
    {"F5.2 too narrow", [] { return formatted("F5.2", {123.4}); }, {"*****"}},
    {"policy value in a labor g_k.txt", [] { return formatted("41F14.7", {23.14084572607978}); }, {"    23.1408457"}},
    {"policy value in a no-labor g_k.txt",
     [] { return formatted("41F20.10", {23.14084572607978}); },
     {"       23.1408457261"}},
    {"A18 pads on the left", [] { return formatted("A18", {"with sup_norm ="}); }, {"   with sup_norm ="}},
    {"integer I12 of 41", [] { return free_form({41}); }, {"          41"}},
    {"integer I12 of 1000", [] { return free_form({1000}); }, {"        1000"}},

    // Free-form doubles.
    {"free 1.5", [] { return free_form({1.5}); }, {"   1.50000000000000     "}},
    {"free 25.0", [] { return free_form({25.0}); }, {"   25.0000000000000     "}},
    {"free -0.5", [] { return free_form({-0.5}); }, {" -0.500000000000000     "}},
    {"free 0.25", [] { return free_form({0.25}); }, {"  0.250000000000000     "}},
    {"free k_ss", [] { return free_form({23.14084572607978}); }, {"   23.1408457260798     "}},
    {"free rho", [] { return free_form({0.949999988079071}); }, {"  0.949999988079071     "}},
    {"free sigma", [] { return free_form({0.007000000216066837}); }, {"  7.000000216066837E-003"}},
    {"free tolerance", [] { return free_form({9.999999974752427e-07}); }, {"  9.999999974752427E-007"}},
    {"free zero in exponent form", [] { return free_form({0.0}); }, {"  0.000000000000000E+000"}},
    {"free 1e20", [] { return free_form({1e20}); }, {"  1.000000000000000E+020"}},
    {"free mean error", [] { return free_form({-4.52}); }, {"  -4.52000000000000     "}},

    // Free-form records.
    {"blank record", blank_record_lines, {"  "}},
    {"two doubles and an integer fill 60 columns",
     [] {
         // 24 + 24 + 12 = 60 columns, still one record.
         return free_form({0.949999988079071, 0.007000000216066837, 41});
     },
     {"  0.949999988079071       7.000000216066837E-003          41"}},
    {"a third double starts a new line",
     [] {
         // The last double would bring the record to 84 columns. Three doubles, 72 columns, still
         // fit, as the next case shows.
         return free_form({0.949999988079071, 0.007000000216066837, 41, 1.5});
     },
     {"  0.949999988079071       7.000000216066837E-003          41", "   1.50000000000000     "}},
    {"41 doubles make 13 lines of 3 and one of 2",
     [] { return free_form({std::span<const double>(forty_one_values)}); },
     {},
     {{13, 72}, {1, 48}},
     {{1, "  0.500000000000000       0.500000000000000       0.500000000000000     "}}},
    {"steady state without labor",
     [] {
         // A record opens with one blank, and a text after a number is set off by another; a
         // number after a text follows directly. That gives 1 + 8 + 24 + 1 + 9 + 24 = 67 columns.
         return free_form({"Output: ", 5.609269434718493, "Capital: ", 74.51877816611028});
     },
     {" Output:    5.60926943471849      Capital:    74.5187781661103     "}},
    {"steady state with labor wraps before the labor value",
     [] {
         // The first 67 columns are those of the case without labor. The blank and "Labor: " bring
         // them to 75, which fits, and the next double would need 99, so the label ends one record
         // and its value opens the next.
         return free_form(
             {"Output: ", 1.7418862979139322, "Capital: ", 23.14084572607978, "Labor: ", 0.3105371061572746});
     },
     {" Output:    1.74188629791393      Capital:    23.1408457260798      Labor: ", "  0.310537106157275     "}},
    {"shock-chain record wraps before its last text",
     [] {
         // The blank that sets off the last text stays behind at the end of the first record,
         // which makes 1 + 61 + 12 + 1 = 75 columns. The text then gets the usual opening blank of
         // its new record.
         return free_form(
             {"For the stochastic shock, Tauchen`s approximation method with", 41, "points will be used."});
     },
     {" For the stochastic shock, Tauchen`s approximation method with          41 ", " points will be used."}},
    {"grid summary with labor",
     [] {
         // The first three items take 63 columns and the step size would make 87, so it moves to
         // the second record. That one ends at exactly 75 columns.
         return free_form({"Grid generated with ", 1000, "grid points with step size of", 0.0115820048679078,
                           "and coverage of +-", 0.25 * 100.0, "percent"});
     },
     {" Grid generated with         1000 grid points with step size of",
      "  1.158200486790780E-002 and coverage of +-   25.0000000000000      percent"}},
    {"grid summary without labor",
     [] {
         return free_form({"Grid generated with ", 1000, "grid points with step size of", 0.037296685768823966,
                           "and coverage of +-", 0.25 * 100.0, "percent"});
     },
     {" Grid generated with         1000 grid points with step size of",
      "  3.729668576882397E-002 and coverage of +-   25.0000000000000      percent"}},

    // Formatted records.
    {"CPU total",
     [] {
         return formatted("A17,1X,F8.2,1X,A20", {" Program has used", 12.5f, "seconds of CPU time,"});
     },
     {" Program has used    12.50 seconds of CPU time,"}},
    {"system time of 100 s or more is five asterisks",
     [] {
         // 100.00 needs six characters and F5.2 has five, so the whole field turns to asterisks
         // while the rest of the record keeps its columns.
         return formatted("A5,1X,F8.2,1X,A24,1X,F5.2,1X,A23",
                          {" with", 3.25f, "seconds of user time and", 100.0f, "seconds of system time."});
     },
     {" with     3.25 seconds of user time and ***** seconds of system time."}},
    {"progress record of the value iteration",
     [] {
         // The text of 15 characters is padded on the left to 18, which is where the three blanks
         // after the 7 come from.
         return formatted("A11,I4,A18,F16.13", {"Iteration =", 7, "with sup_norm =", 0.0123456789012345});
     },
     {"Iteration =   7   with sup_norm = 0.0123456789012"}},
    {"grid points one per record",
     [] { return formatted("F20.10", {std::span<const double>(forty_one_values)}); },
     {},
     {{41, 20}},
     {{41, "        0.5000000000"}}},
    {"41 x 41 transition matrix under 9F20.10",
     [] { return table_lines(41, 41, "9F20.10"); },
     {},
     {{186, 180}, {1, 140}},
     {{5,
       "     1037.0000000000     1038.0000000000     1039.0000000000     1040.0000000000     1041.0000000000"
       "     2001.0000000000     2002.0000000000     2003.0000000000     2004.0000000000"}}},
    {"41 x 41 transition matrix under 41F20.10",
     [] { return table_lines(41, 41, "41F20.10"); },
     {},
     {{41, 820}},
     {{41,
       [] {
           // Under 41F20.10 each record is one table row, so record 41 is row 41. This lambda is
           // called at once, while the table is built, and relies on format_fixed, which the first
           // cases check against literal text.
           std::string row;
           for (int j = 1; j <= 41; ++j) row += format_fixed(41000.0 + j, 20, 10);
           return row;
       }()}}},
    {"1000 x 41 table under 5F20.10",
     [] { return table_lines(1000, 41, "5F20.10"); },
     {},
     {{8200, 100}},
     {{9, "     1041.0000000000     2001.0000000000     2002.0000000000     2003.0000000000     2004.0000000000"},
      {8200, "  1000037.0000000000  1000038.0000000000  1000039.0000000000  1000040.0000000000  1000041.0000000000"}}},
    {"1000 x 41 table under 41F14.7", [] { return table_lines(1000, 41, "41F14.7"); }, {}, {{1000, 574}}, {}},
};

TEST(OutputConventions, WorkedExamples) {
    for (const WorkedExample& example : worked_examples) {
        SCOPED_TRACE(example.what);
        const Lines lines = example.produce();
        if (!example.expected.empty()) {
            EXPECT_EQ(lines, example.expected);
        }
        if (!example.shape.empty()) {
            std::size_t record = 0;
            for (const RecordRun& run : example.shape) {
                // Stops at the end of the output too, so a write with too few records fails on the
                // count below instead of reading past the last line.
                for (std::size_t r = 0; r < run.count && record < lines.size(); ++r, ++record) {
                    // A wrong length ends the whole test here, with the later examples not run, so
                    // that one shifted table does not report thousands of records.
                    ASSERT_EQ(lines[record].size(), run.length) << "record " << record + 1;
                }
            }
            // Summed apart from the loop above, whose counter stops at the number of lines and so
            // could not reveal missing records.
            std::size_t expected_count = 0;
            for (const RecordRun& run : example.shape) expected_count += run.count;
            EXPECT_EQ(lines.size(), expected_count);
        }
        for (const SpotRecord& spot : example.spots) {
            // Must end the test rather than only report, because the next line indexes with this
            // number.
            ASSERT_LE(spot.number, lines.size());
            EXPECT_EQ(lines[spot.number - 1], spot.text) << "record " << spot.number;
        }
    }
}

}  // namespace
}  // namespace growth
