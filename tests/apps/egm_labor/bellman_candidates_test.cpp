#include "apps/egm_labor/bellman_candidates.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace growth::egm_labor {
namespace {

constexpr double beta = 0.99;

// A record of the candidates 3 .. 3+n-1 with the payoffs falling by `fall` each.
AscentRecord record_of(std::int32_t n, double fall, BellmanCandidates& store) {
    AscentRecorder recorder;
    for (std::int32_t q = 0; q < n; ++q) recorder.add(3 + q, -0.01 - fall * q);
    AscentRecord state;
    recorder.keep(store, state);
    return state;
}

TEST(AscentRecord, RiseIsCertainWhereTheContinuationRisesMoreThanThePayoffFalls) {
    BellmanCandidates store = make_bellman_candidates(40, 1);
    const AscentRecord state = record_of(30, 1e-4, store);
    ASSERT_EQ(state.first, 3);
    ASSERT_EQ(state.last, 32);
    EXPECT_EQ(store.held_bytes, state.drop.capacity() * sizeof(float));
    // The continuation rises by 2e-4 / beta per candidate up to 20, then by less than the fall.
    std::vector<double> ev(40);
    for (std::int32_t i = 0; i < 40; ++i) ev[i] = -1.0 + (i < 20 ? 2e-4 * i : 2e-4 * 19 + 0.5e-4 * (i - 19)) / beta;
    EXPECT_EQ(certain_rise(state, 5, ev.data(), beta), 20);
    EXPECT_EQ(certain_rise(state, 21, ev.data(), beta), 20);
    // Not before the record's second candidate, nor past its last.
    EXPECT_EQ(certain_rise(state, 3, ev.data(), beta), 2);
    for (std::int32_t i = 0; i < 40; ++i) ev[i] = 1e-3 * i;
    EXPECT_EQ(certain_rise(state, 4, ev.data(), beta), 32);
}

TEST(AscentRecord, ARiseWithinTheRoundingOfTheSumsIsNotCertain) {
    BellmanCandidates store = make_bellman_candidates(40, 1);
    const AscentRecord state = record_of(10, 0.0, store);  // the payoff does not fall
    std::vector<double> ev(40, -1.0);
    ev[4] = std::nextafter(ev[3], 0.0);  // one unit in the last place above
    EXPECT_EQ(certain_rise(state, 5, ev.data(), beta), 4);
}

TEST(AscentRecorder, RecordEndsAtAGapOrAPayoffThatIsNotFinite) {
    BellmanCandidates store = make_bellman_candidates(40, 1);
    AscentRecorder gap;
    for (const std::int32_t m : {5, 6, 7, 9, 10}) gap.add(m, -0.01 * m);
    AscentRecord state;
    gap.keep(store, state);
    EXPECT_EQ(state.first, 5);
    EXPECT_EQ(state.last, 7);

    AscentRecorder infinite;
    infinite.add(5, -0.01);
    infinite.add(6, -std::numeric_limits<double>::infinity());
    AscentRecord single;
    infinite.keep(store, single);
    EXPECT_EQ(single.first, 0);  // one candidate is no record
}

TEST(AscentRecorder, RecordIsNotKeptBeyondTheBudget) {
    BellmanCandidates store = make_bellman_candidates(400, 1, 0);
    const AscentRecord state = record_of(200, 1e-4, store);
    EXPECT_EQ(state.first, 0);
    EXPECT_EQ(store.held_bytes, 0u);
    store.budget_bytes = 26 * sizeof(float);  // 200 candidates take 26 blocks of record_block
    EXPECT_NE(record_of(200, 1e-4, store).first, 0);
    EXPECT_EQ(record_of(200, 1e-4, store).first, 0);
    EXPECT_EQ(store.held_bytes, 26 * sizeof(float));
}

}  // namespace
}  // namespace growth::egm_labor
