// The change of a sweep measured in pieces (by any number of threads) is the
// double the scan of the whole tables gives: the first difference that is not
// a number in storage order, else the largest.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "apps/vfi_labor/sweep_end.hpp"
#include "common/parallel_loops.hpp"
#include "common/table.hpp"
#include "tests/support/threads_for_regions.hpp"

namespace growth::vfi_labor {
namespace {

// Not-a-number values told apart by their payload, so that a test sees which
// one a scan returned.
double nan_with_payload(std::uint64_t payload) {
    // The constant has all exponent bits and the top fraction bit set, which makes a quiet NaN;
    // the payload goes into the fraction bits below, so it must stay under 2^51 to leave that
    // pattern alone.
    return std::bit_cast<double>(0x7ff8000000000000ull | payload);
}

// Results are compared through their bits because a NaN is unequal even to itself under ==, and
// because == takes 0.0 and -0.0 as equal.
std::uint64_t bits(double x) {
    return std::bit_cast<std::uint64_t>(x);
}

// The size test comes first so that memcmp never reads past the shorter table.
bool same_bits(const Table& a, const Table& b) {
    return a.data.size() == b.data.size() &&
           std::memcmp(a.data.data(), b.data.data(), a.data.size() * sizeof(double)) == 0;
}

struct Entry {
    std::size_t at;  // storage position
    // A difference, not a final value: make_tables adds it to the old entry at this position.
    double value;
};

struct ChangeCase {
    const char* name;
    std::vector<Entry> new_value;  // written over a copy of the old table
    std::vector<Entry> new_labor;
};

// 30 x 41 = 1230 entries: three pieces of cells_per_piece (512) entries.
constexpr std::int32_t nk = 30;
// The pieces start at positions 0, 512 and 1024, and the last holds only 1230 - 1024 = 206
// entries, so a short piece is covered too.
constexpr std::int32_t nz = 41;

const std::vector<ChangeCase> cases = {
    {"no change", {}, {}},
    {"largest in the last piece", {{3, 0.5}, {1100, 2.0}}, {{700, 0.25}}},
    {"largest at the first entry of a piece", {{512, 4.0}, {1024, 3.0}}, {{1024, 1.0}}},
    {"the largest reached in two pieces", {{10, 3.0}, {900, 3.0}, {901, -3.0}}, {{5, -1.0}, {600, 1.0}}},
    {"not a number first", {{0, nan_with_payload(1)}, {700, nan_with_payload(2)}}, {{1, 7.0}}},
    {"not a number after a larger difference",
     {{2, 1.0e300}, {600, nan_with_payload(3)}, {1200, nan_with_payload(4)}},
     {}},
    {"not a number in the last entry only", {{5, 9.0}, {1229, nan_with_payload(5)}}, {}},
    {"not a number in the labor only", {{40, 1.0}}, {{530, nan_with_payload(6)}, {1030, nan_with_payload(7)}}},
    {"infinite difference", {{100, std::numeric_limits<double>::infinity()}, {800, nan_with_payload(8)}}, {}},
};

// The first three tables are the old ones, which take_sweep_pieces overwrites; the other three are
// the sweep's results.
struct Tables {
    Table value, g_l, g_k;
    Table new_value, new_labor, new_capital;
};

Tables make_tables(const ChangeCase& c) {
    Tables t{make_table(nk, nz), make_table(nk, nz), make_table(nk, nz), {}, {}, {}};
    // Every position gets its own value, so an entry copied to the wrong place shows up in the
    // comparison of bits.
    for (std::size_t q = 0; q < t.value.data.size(); ++q) {
        t.value.data[q] = -10.0 + 0.001 * static_cast<double>(q);
        t.g_l.data[q] = 0.3 + 1.0e-6 * static_cast<double>(q);
        t.g_k.data[q] = 1.0 + 0.01 * static_cast<double>(q);
    }
    // Starting from copies keeps the difference at exactly zero wherever a case lists no entry.
    t.new_value = t.value;
    t.new_labor = t.g_l;
    t.new_capital = t.g_k;
    for (const Entry& e : c.new_value) t.new_value.data[e.at] = t.value.data[e.at] + e.value;
    for (const Entry& e : c.new_labor) t.new_labor.data[e.at] = t.g_l.data[e.at] + e.value;
    // Capital has no part in the measured change and is only copied. As 7 does not divide 512, the
    // changed entries fall at different offsets in each piece.
    for (std::size_t q = 0; q < t.new_capital.data.size(); q += 7) t.new_capital.data[q] += 0.5;
    return t;
}

void expect_pieces_give_whole_scan(const ChangeCase& c, int threads) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(threads);
    Tables t = make_tables(c);
    // The whole scan has to run before the pieces are taken, since afterwards the old tables equal
    // the new ones and every finite difference would be zero.
    const SweepChange whole = sweep_change(t.new_value, t.value, t.new_labor, t.g_l);

    ChangeParts parts = make_change_parts(t.value.data.size());
    ASSERT_EQ(parts.value.size(), 3u);
    const testing::ThreadsForRegions use(threads);
    take_sweep_pieces(parts, t.new_value, t.value, t.new_labor, t.g_l, t.new_capital, t.g_k);
    const SweepChange pieces = combine_change(parts);

    EXPECT_EQ(bits(pieces.sup_norm), bits(whole.sup_norm)) << pieces.sup_norm << " " << whole.sup_norm;
    EXPECT_EQ(bits(pieces.labor_change), bits(whole.labor_change)) << pieces.labor_change << " " << whole.labor_change;
    // Taking the pieces also moves the sweep's results into the old tables, NaN entries included,
    // hence the comparison by bits.
    EXPECT_TRUE(same_bits(t.value, t.new_value));
    EXPECT_TRUE(same_bits(t.g_l, t.new_labor));
    EXPECT_TRUE(same_bits(t.g_k, t.new_capital));
}

TEST(SweepChangeInPieces, SameDoubleAsTheWholeScan) {
    for (const ChangeCase& c : cases) expect_pieces_give_whole_scan(c, 1);
}

#ifdef SOLVER_OPENMP
// Four threads are more than the three pieces, so the case of too few pieces to go round is
// included.
TEST(SweepChangeInPieces, SameDoubleWithSeveralThreads) {
    for (const int threads : {2, 3, 4})
        for (const ChangeCase& c : cases) expect_pieces_give_whole_scan(c, threads);
}
#endif

TEST(SweepChangeInPieces, FirstNotANumberInStorageOrderWins) {
    // Column-major storage: entry (2, 1) comes before entry (1, 2).
    Table value = make_table(nk, nz, 1.0);
    Table new_value = value;
    // With 30 rows, entry (1, 2) sits at storage position 30 and entry (2, 1) at position 1, so a
    // row-by-row scan would meet payload 11 first.
    new_value(1, 2) = nan_with_payload(11);
    new_value(2, 1) = nan_with_payload(12);
    Table g_l = make_table(nk, nz);
    const SweepChange change = sweep_change(new_value, value, g_l, g_l);
    // The expected value goes through a subtraction and fabs of its own, so the bits compared are
    // those of a difference, not of the stored NaN.
    EXPECT_EQ(bits(change.sup_norm), bits(std::fabs(new_value(2, 1) - value(2, 1))));
    EXPECT_NE(bits(change.sup_norm), bits(std::fabs(new_value(1, 2) - value(1, 2))));
    EXPECT_EQ(bits(change.labor_change), bits(0.0));
}

}  // namespace
}  // namespace growth::vfi_labor
