#include "common/parallel_loops.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/threads_for_regions.hpp"

namespace growth {
namespace {

TEST(ColumnPieces, CoverTheRangeColumnByColumn) {
    struct Piece {
        std::int32_t j, first, last;
        bool operator==(const Piece&) const = default;
    };
    struct Case {
        const char* name;
        std::size_t begin, end;
        std::vector<Piece> expected;
    };
    const std::vector<Case> cases = {
        {"inside one column", 12, 17, {{2, 2, 7}}},
        {"a whole column", 10, 20, {{2, 0, 10}}},
        {"across two columns", 7, 13, {{1, 7, 10}, {2, 0, 3}}},
        {"across three columns", 9, 31, {{1, 9, 10}, {2, 0, 10}, {3, 0, 10}, {4, 0, 1}}},
        {"empty", 5, 5, {}},
    };
    for (const Case& c : cases) {
        std::vector<Piece> seen;
        for_each_column_piece(10, c.begin, c.end, [&](std::int32_t j, std::int32_t first, std::int32_t last) {
            seen.push_back({j, first, last});
        });
        EXPECT_EQ(seen, c.expected) << c.name;
    }
}

TEST(PieceRanges, CoverEveryItemOnce) {
    for (const std::size_t n : {1, 15, 16, 17, 1000}) {
        for (const std::size_t per : {1, 16, 256}) {
            std::vector<int> hits(n, 0);
            for (std::size_t p = 0; p < piece_count(n, per); ++p) {
                const PieceRange r = piece_range(n, per, p);
                EXPECT_LT(r.begin, r.end);
                for (std::size_t q = r.begin; q < r.end; ++q) ++hits[q];
            }
            EXPECT_EQ(std::count(hits.begin(), hits.end(), 1), static_cast<long>(n)) << n << " by " << per;
        }
    }
}

// A failing iteration of a parallel loop (a heap that is full) reaches the
// caller after the loop instead of ending the program.
TEST(LoopFailureThreads, AnIterationsExceptionIsRethrownAfterTheLoop) {
    constexpr int iterations = 2000;
    LoopFailure failure;
    SOLVER_OMP(omp parallel for schedule(dynamic))
    for (int i = 0; i < iterations; ++i) {
        run_keeping_failure(failure, [&] {
            if (i == 10) throw std::bad_alloc();
        });
    }
    EXPECT_THROW(rethrow_loop_failure(failure), std::bad_alloc);

    LoopFailure none;
    run_keeping_failure(none, [] {});
    EXPECT_NO_THROW(rethrow_loop_failure(none));
}

// The thread counts of the for_each_piece tests: one, several, and more
// threads than processors, as on a loaded machine.
std::vector<int> piece_thread_counts() {
    std::vector<int> counts = testing::one_and_several_threads();
#ifdef SOLVER_OPENMP
    counts.push_back(2 * static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
#endif
    return counts;
}

// Calls of different sizes, one after another: every piece runs exactly once
// in each, and what the pieces of one call wrote is there for the next.
TEST(ForEachPiece, RunsEveryPieceOnceAndEndsAfterAllOfThem) {
    for (const int threads : piece_thread_counts()) {
        SCOPED_TRACE(threads);
        testing::ThreadsForRegions guard(threads);
        for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{37}, std::size_t{1000}}) {
            std::vector<std::atomic<int>> runs(n);
            std::vector<std::size_t> written(n, 0);
            for (std::size_t round = 1; round <= 20; ++round) {
                for_each_piece(n, [&](std::size_t p) {
                    runs[p].fetch_add(1, std::memory_order_relaxed);
                    written[p] = round;
                });
                for (std::size_t p = 0; p < n; ++p) ASSERT_EQ(written[p], round) << "piece " << p << " of " << n;
            }
            for (std::size_t p = 0; p < n; ++p) ASSERT_EQ(runs[p].load(), 20) << "piece " << p << " of " << n;
        }
    }
}

// A child made by fork has no other threads: with a count of one, every piece
// runs on the calling thread.
TEST(ForEachPiece, OneThreadRunsEveryPieceOnTheCallingThread) {
    testing::ThreadsForRegions guard(1);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> elsewhere{0};
    for_each_piece(500, [&](std::size_t) {
        if (std::this_thread::get_id() != caller) elsewhere.fetch_add(1);
    });
    EXPECT_EQ(elsewhere.load(), 0);
}

// Results of several pieces each, call after call: exactly one piece of each
// result is its last in every call, and it sees what all of them wrote.
TEST(ForEachPiece, TheLastPieceOfAResultSeesAllItsPieces) {
    constexpr std::size_t results = 7;
    constexpr std::size_t pieces = 5;
    constexpr std::size_t rounds = 30;
    for (const int threads : piece_thread_counts()) {
        SCOPED_TRACE(threads);
        testing::ThreadsForRegions guard(threads);
        std::vector<std::atomic<std::size_t>> finished(results);
        std::vector<std::size_t> written(results * pieces, 0);
        std::vector<int> lasts(results * rounds, 0);
        std::vector<int> complete(results * rounds, 0);
        for (std::size_t round = 0; round < rounds; ++round) {
            for_each_piece(results * pieces, [&](std::size_t p) {
                const std::size_t result = p / pieces;
                written[p] = round + 1;
                if (finishes_last(finished[result], pieces, round)) {
                    ++lasts[round * results + result];
                    bool all = true;
                    for (std::size_t q = result * pieces; q < (result + 1) * pieces; ++q)
                        all &= written[q] == round + 1;
                    complete[round * results + result] = all;
                }
            });
        }
        EXPECT_EQ(std::count(lasts.begin(), lasts.end(), 1), static_cast<long>(results * rounds));
        EXPECT_EQ(std::count(complete.begin(), complete.end(), 1), static_cast<long>(results * rounds));
    }
}

// Ends the test program if the test does not finish within its time: a call
// that waits forever must fail the test, not stall the run.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              std::unique_lock lock(mutex_);
              if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) {
                  std::fprintf(stderr, "a call did not end within %lld s\n", static_cast<long long>(limit.count()));
                  std::_Exit(1);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread thread_;
};

// A failing piece ends its for_each_piece call with its own exception, at once
// or after the others have gone to sleep, whichever piece it is, and when
// every piece fails; the call after it runs as usual.
TEST(ForEachPiece, AFailingPieceEndsTheCallWithItsException) {
    struct Case {
        const char* name;
        std::size_t failing;  // the failing piece; pieces for every one
        int delay_us;
    };
    constexpr std::size_t pieces = 64;
    const std::vector<Case> cases = {
        {"the first piece", 0, 0},
        {"a middle piece", 33, 0},
        {"a middle piece, late", 33, 3000},
        {"the last piece", pieces - 1, 0},
        {"every piece", pieces, 0},
    };
    const Watchdog watchdog(std::chrono::seconds(120));
    for (const Case& c : cases) {
        for (const int threads : piece_thread_counts()) {
            for (int repeat = 0; repeat < 10; ++repeat) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads");
                testing::ThreadsForRegions guard(threads);
                try {
                    for_each_piece(pieces, [&](std::size_t p) {
                        if (c.failing != pieces && p != c.failing) return;
                        if (c.delay_us > 0) std::this_thread::sleep_for(std::chrono::microseconds(c.delay_us));
                        throw std::runtime_error("failure in " + std::string(c.name));
                    });
                    ADD_FAILURE() << "no failure reached the caller";
                } catch (const std::runtime_error& e) {
                    EXPECT_EQ(std::string(e.what()), "failure in " + std::string(c.name));
                }
                std::atomic<std::size_t> ran{0};
                for_each_piece(pieces, [&](std::size_t) { ran.fetch_add(1); });
                EXPECT_EQ(ran.load(), pieces);
            }
        }
    }
}

// Once a piece has failed, the call begins no more pieces: of a call whose
// pieces take a second in all, far less than half runs.
TEST(ForEachPiece, AFailedCallBeginsNoMorePieces) {
    constexpr std::size_t pieces = 20000;
    for (const int threads : testing::one_and_several_threads()) {
        SCOPED_TRACE(threads);
        testing::ThreadsForRegions guard(threads);
        std::atomic<std::size_t> ran{0};
        EXPECT_THROW(for_each_piece(pieces,
                                    [&](std::size_t p) {
                                        if (p == 0) throw std::bad_alloc();
                                        ran.fetch_add(1);
                                        std::this_thread::sleep_for(std::chrono::microseconds(50));
                                    }),
                     std::bad_alloc);
        EXPECT_LT(ran.load(), pieces / 4);
    }
}

}  // namespace
}  // namespace growth
