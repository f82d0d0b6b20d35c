// Cross-check of the field renderings and the formatted-record rules against
// an independent Fortran run time: a small program compiled with gfortran at
// test time writes the same values under the same edit descriptors, and every
// record must come out byte for byte the same.
//
// Where gfortran and this system's rules differ on purpose, the affected
// classes are left out of the comparison:
// - Free-form records: gfortran's list-directed output has its own layout
//   (other widths, 17 digits); the 24-column rule here is not what it prints.
// - Layout reversion: when items remain at the end of a layout, gfortran goes
//   back to the last parenthesised group at the outer level ("A5,3(F5.1)"
//   continues with 3(F5.1)); here the layout always starts again from its very
//   beginning. The layouts of the programs have no such group, so for them the
//   two agree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/formatted.hpp"
#include "common/number_format.hpp"
#include "tests/support/run_program.hpp"

#ifndef GFORTRAN_EXE
#define GFORTRAN_EXE ""
#endif
#ifndef GFORTRAN_REQUIRED
#define GFORTRAN_REQUIRED 0
#endif

namespace growth {
namespace {

constexpr const char* reference_program = R"(program reference
  implicit none
  integer :: n, i
  integer(8) :: bits8
  integer(4) :: bits4, m
  real(8) :: x, v(23)
  real(4) :: r

  open(10, file='doubles.txt', status='old')
  open(11, file='double_fields.txt', status='replace')
  read(10, *) n
  do i = 1, n
    read(10, *) bits8
    x = transfer(bits8, x)
    write(11, '(F20.10,A,F14.7,A,F16.13,A,F8.2,A,F5.2)') x, '|', x, '|', x, '|', x, '|', x
  end do
  close(11)

  open(12, file='reals.txt', status='old')
  open(13, file='real_fields.txt', status='replace')
  read(12, *) n
  do i = 1, n
    read(12, *) bits4
    r = transfer(bits4, r)
    write(13, '(F8.2,A,F5.2,A,F20.10)') r, '|', r, '|', r
  end do
  close(13)

  open(14, file='integers.txt', status='old')
  open(15, file='integer_fields.txt', status='replace')
  read(14, *) n
  do i = 1, n
    read(14, *) m
    write(15, '(I12,A,I4)') m, '|', m
  end do
  close(15)

  open(16, file='records.txt', status='replace')
  do i = 1, 23
    v(i) = i * 0.37d0
  end do
  write(16, '(9F20.10)') v
  write(16, '(A5,1X,F8.2,1X,A20)') ' with', 1.0d0
  write(16, '(F5.1,3X)') 1.0d0
  write(16, '(F5.1,3X,F5.1)') 1.0d0, 2.0d0
  write(16, '(F5.1,/,F5.1)') 1.0d0
  write(16, '(F5.1,2/,F5.1)') 1.0d0, 2.0d0
  write(16, '(2F5.1)') v(1:5)
  write(16, '(2(I3,F5.1))') 1, 1.5d0, 2, 2.5d0
  write(16, '(A11,I4,A18,F16.13)') 'Iteration =', 12, 'with sup_norm =', 0.0123456789d0
  write(16, '(A17,1X,F8.2,1X,A20)') ' Program has used', 12.5, 'seconds of CPU time,'
  write(16, '(A5,1X,F8.2,1X,A24,1X,F5.2,1X,A23)') ' with', 3.25, 'seconds of user time and', 100.0, &
      'seconds of system time.'
  write(16, '(A3,A5,A)') 'abcdef', 'ab', 'xyz'
  close(16)
end program reference
)";

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

double from_bits(std::uint64_t bits) {
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::uint64_t to_bits(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Values that probe every rule of Fw.d under the five layouts of the programs:
// all magnitudes of both signs, exact ties and near-ties at each decimal count,
// carries across a power of ten, the edges of each field width, negative values
// that round to zero, subnormals, the extremes and the non-finite values.
std::vector<double> probe_doubles() {
    std::vector<double> values;
    std::mt19937_64 random(1681);
    std::uniform_real_distribution<double> exponent(-20.0, 20.0);
    for (int n = 0; n < 20000; ++n) {
        values.push_back(std::pow(10.0, exponent(random)) * (random() % 2 ? -1.0 : 1.0));
    }
    for (int n = 0; n < 3000; ++n) values.push_back(from_bits(random()));
    const int decimal_counts[] = {10, 7, 13, 2};
    for (const int d : decimal_counts) {
        for (int n = 0; n < 1000; ++n) {
            // Odd multiples of 2^-(d+1) end in a 5 just past the last decimal.
            const double tie = std::ldexp(static_cast<double>(random() % 2000000 * 2 + 1), -(d + 1));
            values.push_back(tie);
            values.push_back(-tie);
            // Decimal halfway points, which a double only approximates.
            const double scale = std::pow(10.0, d);
            const double halfway = (static_cast<double>(random() % 100000000) + 0.5) / scale;
            values.push_back(halfway);
            values.push_back(std::nextafter(halfway, 0.0));
            values.push_back(std::nextafter(halfway, 1e300));
        }
        for (int k = -3; k <= 16; ++k) {
            // Just below 10^k by half a unit of the last decimal: rounds up to a new digit.
            const double edge = std::pow(10.0, k) - 0.5 / std::pow(10.0, d);
            for (const double v : {edge, std::nextafter(edge, 0.0), std::nextafter(edge, 1e300), std::pow(10.0, k)}) {
                values.push_back(v);
                values.push_back(-v);
            }
        }
        for (const double tiny : {0.4, 0.5, 0.6, 1.0, 4.9}) values.push_back(-tiny / std::pow(10.0, d));
    }
    const double specials[] = {0.0,
                               -0.0,
                               std::numeric_limits<double>::denorm_min(),
                               -std::numeric_limits<double>::denorm_min(),
                               std::numeric_limits<double>::min(),
                               std::numeric_limits<double>::max(),
                               -std::numeric_limits<double>::max(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(),
                               -std::numeric_limits<double>::quiet_NaN(),
                               23.14084572607978,
                               -0.002506807870344646,
                               123.4,
                               99.995,
                               999999999.99999999,
                               -99999999.99999999,
                               1e15,
                               9007199254740993.0};
    values.insert(values.end(), std::begin(specials), std::end(specials));
    return values;
}

std::vector<float> probe_reals() {
    std::vector<float> values;
    std::mt19937 random(77);
    std::uniform_real_distribution<float> seconds(0.0f, 200000.0f);
    for (int n = 0; n < 5000; ++n) values.push_back(seconds(random));
    for (int n = 0; n < 2000; ++n) {
        std::uint32_t bits = static_cast<std::uint32_t>(random());
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
    }
    for (const float v : {0.0f, -0.0f, 0.125f, 0.375f, 99.995f, 99.994f, 100.0f, 99999.99f, 100000.0f, 1e-3f}) {
        values.push_back(v);
    }
    return values;
}

std::vector<std::int32_t> probe_integers() {
    std::vector<std::int32_t> values = {0,     1,    -1,    9,     -9,    999,       -999,      1000,
                                        -1000, 9999, 10000, -9999, 99999, INT32_MAX, INT32_MIN, INT32_MIN + 1};
    std::mt19937 random(12);
    for (int n = 0; n < 3000; ++n) {
        const int digits = static_cast<int>(random() % 10) + 1;
        std::int64_t v = static_cast<std::int64_t>(random() % static_cast<std::uint32_t>(std::pow(10.0, digits)));
        if (random() % 2) v = -v;
        if (v >= INT32_MIN && v <= INT32_MAX) values.push_back(static_cast<std::int32_t>(v));
    }
    return values;
}

template <typename T, typename Bits>
void write_values(const std::string& path, const std::vector<T>& values, Bits bits) {
    std::ofstream out(path);
    out << values.size() << "\n";
    for (const T& v : values) out << bits(v) << "\n";
}

std::vector<std::string> our_records() {
    std::vector<double> v(23);
    for (int i = 1; i <= 23; ++i) v[static_cast<std::size_t>(i - 1)] = i * 0.37;
    const std::span<const double> all(v);
    std::vector<std::string> records;
    auto add = [&records](const char* layout, std::initializer_list<Item> items) {
        for (std::string& r : formatted_lines(parse_layout(layout), items)) records.push_back(std::move(r));
    };
    add("9F20.10", {all});
    add("A5,1X,F8.2,1X,A20", {" with", 1.0});
    add("F5.1,3X", {1.0});
    add("F5.1,3X,F5.1", {1.0, 2.0});
    add("F5.1,/,F5.1", {1.0});
    add("F5.1,2/,F5.1", {1.0, 2.0});
    add("2F5.1", {all.first(5)});
    add("2(I3,F5.1)", {1, 1.5, 2, 2.5});
    add("A11,I4,A18,F16.13", {"Iteration =", 12, "with sup_norm =", 0.0123456789});
    add("A17,1X,F8.2,1X,A20", {" Program has used", 12.5f, "seconds of CPU time,"});
    add("A5,1X,F8.2,1X,A24,1X,F5.2,1X,A23",
        {" with", 3.25f, "seconds of user time and", 100.0f, "seconds of system time."});
    add("A3,A5,A", {"abcdef", "ab", "xyz"});
    return records;
}

TEST(FortranReference, FieldsAndRecordsMatchGfortran) {
    const std::string compiler = GFORTRAN_EXE;
    if (compiler.empty()) {
        // The test preset requires gfortran: there the check must not vanish.
        if (GFORTRAN_REQUIRED) FAIL() << "gfortran is required for this cross-check and was not found";
        GTEST_SKIP() << "gfortran was not found when the tests were configured";
    }

    testing::TempDir dir;
    {
        std::ofstream source(dir.file("reference.f90"));
        source << reference_program;
    }
    // Both runs under deadlines of their own (they take well under a second).
    testing::RunOptions compile;
    compile.args = {"-O0", "-o", "reference", "reference.f90"};
    compile.timeout_seconds = 120;
    const testing::ProgramRun compiled = testing::run_program(compiler, dir.path, compile);
    ASSERT_EQ(compiled.exit_status, 0) << compiled.stdout_text << compiled.stderr_text;

    const std::vector<double> doubles = probe_doubles();
    const std::vector<float> reals = probe_reals();
    const std::vector<std::int32_t> integers = probe_integers();
    write_values(dir.file("doubles.txt"), doubles, [](double v) { return static_cast<std::int64_t>(to_bits(v)); });
    write_values(dir.file("reals.txt"), reals, [](float v) {
        std::int32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        return bits;
    });
    write_values(dir.file("integers.txt"), integers, [](std::int32_t v) { return v; });
    testing::RunOptions reference;
    reference.timeout_seconds = 60;
    const testing::ProgramRun run = testing::run_program(dir.file("reference"), dir.path, reference);
    ASSERT_EQ(run.exit_status, 0) << run.stdout_text << run.stderr_text;

    int mismatches = 0;
    auto compare = [&mismatches](const std::vector<std::string>& theirs, const std::vector<std::string>& ours,
                                 auto describe) {
        ASSERT_EQ(theirs.size(), ours.size());
        for (std::size_t n = 0; n < ours.size(); ++n) {
            if (theirs[n] == ours[n]) continue;
            if (++mismatches <= 20) {
                ADD_FAILURE() << describe(n) << "\n  gfortran: |" << theirs[n] << "|\n  ours:     |" << ours[n] << "|";
            }
        }
    };

    std::vector<std::string> ours;
    for (const double x : doubles) {
        ours.push_back(format_fixed(x, 20, 10) + "|" + format_fixed(x, 14, 7) + "|" + format_fixed(x, 16, 13) + "|" +
                       format_fixed(x, 8, 2) + "|" + format_fixed(x, 5, 2));
    }
    compare(read_lines(dir.file("double_fields.txt")), ours, [&doubles](std::size_t n) {
        std::ostringstream s;
        s.precision(17);
        s << "double " << doubles[n] << " (bits 0x" << std::hex << to_bits(doubles[n]) << ")";
        return s.str();
    });

    ours.clear();
    for (const float r : reals) {
        const double x = static_cast<double>(r);
        ours.push_back(format_fixed(x, 8, 2) + "|" + format_fixed(x, 5, 2) + "|" + format_fixed(x, 20, 10));
    }
    compare(read_lines(dir.file("real_fields.txt")), ours, [&reals](std::size_t n) {
        std::ostringstream s;
        s.precision(9);
        s << "real " << reals[n];
        return s.str();
    });

    ours.clear();
    for (const std::int32_t m : integers) ours.push_back(format_integer(m, 12) + "|" + format_integer(m, 4));
    compare(read_lines(dir.file("integer_fields.txt")), ours,
            [&integers](std::size_t n) { return "integer " + std::to_string(integers[n]); });

    compare(read_lines(dir.file("records.txt")), our_records(),
            [](std::size_t n) { return "formatted record " + std::to_string(n + 1); });

    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace growth
