// Loops that the OpenMP build splits over threads. A loop is split into pieces
// of whole results (cells, columns, rows of cells, capital points); each result
// is computed by the same operations in the same order wherever it runs, so the
// results are the same bits with any number of threads. Reductions combine
// per-piece results so that the double the serial scan finds wins.
//
// The phases of the endogenous-grid iterations of egm_labor and egm_nolabor
// are for_each_piece calls: oneTBB's parallel_for, whose waits end when the
// running pieces end, so that a worker that has lost its processor to another
// program holds nobody up (docs/performance.md). The other stages' iterations
// run in one team of threads (run_team) that meets at team_barrier between
// phases: a thread that arrives early spins only briefly and then sleeps, where
// OpenMP's own barriers and the wait between parallel regions spin for
// milliseconds.
//
// A thread of a team that fails publishes its failure before it leaves
// (stop_team): every wait of the team and every hand-out of pieces reads it, so
// the others stop taking work and leave their waits at once instead of waiting
// for arrivals that will never come, and run_team rethrows the first failure
// once the whole team has left.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#ifdef SOLVER_OPENMP
#include <omp.h>
// An OpenMP directive in the OpenMP build, nothing in the single-threaded one
// (which then sees no unknown pragma).
#define SOLVER_OMP(directive) _Pragma(#directive)
#else
#define SOLVER_OMP(directive)
#endif

namespace growth {

// Cells per piece of the loops whose cells cost a few real powers each: small
// enough to balance the threads, large enough to cost far more than a piece's
// hand-out.
inline constexpr std::size_t cells_per_piece = 512;
// Rows per piece of the loops over table rows (each row is nz cells).
inline constexpr std::int32_t rows_per_piece = 32;

// The pieces of the iterations that split their phases dynamically, so that
// a thread that runs slower (a processor shared with another thread or
// program) takes fewer of them: cells whose work is a few real powers each,
// and rows of an expectation, 16 rows being one register block of it.
inline constexpr std::size_t point_cells_per_piece = 256;
inline constexpr std::size_t expectation_rows_per_piece = 16;
// Rows of one column in a piece of the phases whose pieces are finished by the
// column's last one (its interpolations, its fit): a few microseconds of real
// powers per piece.
inline constexpr std::size_t column_rows_per_piece = 128;

// For a result made of `pieces` pieces, in every iteration (one for_each_piece
// call each): whether the calling piece, just finished in iteration
// `iteration` (from 0), is the result's last one, so that its thread goes on
// with what needs the whole result. What the other pieces wrote is visible to
// it. `finished` starts at 0 and is never reset.
inline bool finishes_last(std::atomic<std::size_t>& finished, std::size_t pieces, std::size_t iteration) {
    return finished.fetch_add(1, std::memory_order_acq_rel) + 1 == pieces * (iteration + 1);
}

// Number of pieces of `per_piece` items that cover n items.
constexpr std::size_t piece_count(std::size_t n, std::size_t per_piece) {
    return (n + per_piece - 1) / per_piece;
}

// Items [begin, end) of piece p.
struct PieceRange {
    std::size_t begin;
    std::size_t end;
};
constexpr PieceRange piece_range(std::size_t n, std::size_t per_piece, std::size_t p) {
    return {p * per_piece, std::min(n, (p + 1) * per_piece)};
}

// Calls f(j, first, last) for the cells [begin, end) of a table of nk rows
// stored by columns: j the 1-based column, [first, last) the 0-based rows of
// column j inside the range, columns in increasing order.
template <class F>
void for_each_column_piece(std::int32_t nk, std::size_t begin, std::size_t end, F&& f) {
    const auto rows = static_cast<std::size_t>(nk);
    std::size_t q = begin;
    while (q < end) {
        const std::size_t column = q / rows;
        const std::size_t column_end = std::min(end, (column + 1) * rows);
        f(static_cast<std::int32_t>(column + 1), static_cast<std::int32_t>(q - column * rows),
          static_cast<std::int32_t>(column_end - column * rows));
        q = column_end;
    }
}

// The pieces of column_rows_per_piece rows that cover a table of nk rows,
// column after column: how many one column has, and piece p's 1-based column
// and 0-based rows [first, last).
inline std::size_t pieces_per_column(std::int32_t nk) {
    return piece_count(static_cast<std::size_t>(nk), column_rows_per_piece);
}
struct ColumnPiece {
    std::int32_t j;
    std::int32_t first;
    std::int32_t last;
};
inline ColumnPiece column_piece(std::int32_t nk, std::size_t p) {
    const std::size_t per_column = pieces_per_column(nk);
    const PieceRange rows = piece_range(static_cast<std::size_t>(nk), column_rows_per_piece, p % per_column);
    return {static_cast<std::int32_t>(p / per_column) + 1, static_cast<std::int32_t>(rows.begin),
            static_cast<std::int32_t>(rows.end)};
}

// Number of threads of the innermost parallel region (1 outside any) and the
// calling thread's number in it.
inline int team_threads() {
#ifdef SOLVER_OPENMP
    return omp_get_num_threads();
#else
    return 1;
#endif
}
inline int team_rank() {
#ifdef SOLVER_OPENMP
    return omp_get_thread_num();
#else
    return 0;
#endif
}

// A piece of a for_each_piece call, as run_pieces calls it: body(p) through a
// plain function, so that the threads' library stays out of this header.
struct PieceCall {
    void (*call)(const void* body, std::size_t p);
    const void* body;
    void operator()(std::size_t p) const { call(body, p); }
};

// for_each_piece of the OpenMP build (common/for_each_piece.cpp).
void run_pieces(std::size_t n, PieceCall piece);

// Calls body(p) once for every piece p of [0, n) and returns once all have
// ended; what they wrote is then visible to the caller. The OpenMP build
// shares the pieces among as many threads as its parallel regions have
// (OMP_NUM_THREADS, omp_set_num_threads), the calling thread among them, on
// oneTBB's parallel_for (OpenMP's own loop in the ThreadSanitizer build, whose
// sanitizer does not see oneTBB's synchronization). A piece that throws ends
// the call: pieces not yet begun are not run, and its exception is rethrown
// here once the pieces that were running have ended, as the loop of the
// single-threaded build would throw it.
template <class Body>
void for_each_piece(std::size_t n, const Body& body) {
#ifdef SOLVER_OPENMP
    run_pieces(n, PieceCall{[](const void* b, std::size_t p) { (*static_cast<const Body*>(b))(p); }, &body});
#else
    for (std::size_t p = 0; p < n; ++p) body(p);
#endif
}

// A child process made by fork has only the thread that called fork: its
// parallel regions and for_each_piece calls must not wait for the parent's
// other threads (for_each_piece runs on the calling thread alone when the
// count is 1).
inline void use_one_thread_after_fork() {
#ifdef SOLVER_OPENMP
    omp_set_num_threads(1);
#endif
}

// The threads of one parallel region and what they share besides the tables.
struct Team {
    // Apart, so that the arrivals do not disturb the threads that watch the
    // generation.
    alignas(64) std::atomic<std::int32_t> arrived{0};
    alignas(64) std::atomic<std::uint32_t> generation{0};
    // Set once, by the first thread that fails, before it leaves the team.
    alignas(64) std::atomic<bool> failed{false};
    std::int32_t size = 1;
    // Written by the master step before a barrier, read by all after it.
    bool stop = false;
    // What the first failing thread threw, read once the team has left.
    std::exception_ptr failure;
};

// Thrown by the waits and hand-outs of a team that has failed, so that the
// thread leaves the team's work at once; run_team drops it and rethrows the
// failure itself.
struct TeamStopped {};

inline bool team_failed(const Team& team) {
    return team.failed.load(std::memory_order_relaxed);
}

// Leaves the team's work if the team has failed.
inline void leave_if_team_failed(const Team& team) {
    if (team_failed(team)) throw TeamStopped{};
}

// Publishes a failure of the calling thread (the first one is kept) and wakes
// every thread that waits.
void stop_team(Team& team, std::exception_ptr failure);

// Runs body() on the calling thread of a team; what it throws stops the team
// (a TeamStopped only leaves it).
template <class Body>
void run_stopping_team(Team& team, Body&& body) {
    try {
        body();
    } catch (const TeamStopped&) {
    } catch (...) {
        stop_team(team, std::current_exception());
    }
}

// One iteration of an `omp for` loop of a team: skipped once the team has
// failed, and what it throws stops the team, since an exception must not leave
// the loop's construct.
template <class Body>
void team_piece(Team& team, Body&& body) {
    if (team_failed(team)) return;
    run_stopping_team(team, body);
}

// Most threads a team can have (1 in the single-threaded build): the size of
// arrays of per-thread results.
inline int max_team_threads() {
#ifdef SOLVER_OPENMP
    return omp_get_max_threads();
#else
    return 1;
#endif
}

// The calling thread's share of n items, [n*r/size, n*(r+1)/size) for rank
// r: contiguous and in rank order, so that a reduction over the shares taken
// in rank order is one over the items in order.
inline PieceRange team_share(const Team& team, std::size_t n) {
    const auto size = static_cast<std::size_t>(team.size);
    const auto r = static_cast<std::size_t>(team_rank());
    return {n * r / size, n * (r + 1) / size};
}

// Returns once every thread of the team has called it; what each thread wrote
// before it is visible to all after it. Leaves (TeamStopped) if the team fails.
void team_barrier(Team& team);

// Runs body(team) on every thread of a new parallel region (on the one thread
// of the single-threaded build), then rethrows the first failure of a thread
// once all have left. Inside, loops are split with `omp for nowait` (an
// iteration that can throw inside team_piece) and separated by team_barrier.
template <class Body>
void run_team(Body&& body) {
    Team team;
    SOLVER_OMP(omp parallel)
    {
        SOLVER_OMP(omp single)
        team.size = team_threads();
        run_stopping_team(team, [&] { body(team); });
    }
    if (team.failure) std::rethrow_exception(team.failure);
}

// The step of an iteration that one thread does alone while the others go on
// (the count, the console). What it throws leaves the team, whose other
// threads leave their next wait, and run_team rethrows it.
template <class Step>
void team_master_step(Team& team, Step&& step) {
    leave_if_team_failed(team);
    if (team_rank() != 0) return;
    step();
}

// What the first failing iteration of a parallel loop threw (a full heap in a
// loop that stores results as it goes), to be rethrown once the loop's threads
// have joined: an exception that leaves a parallel region ends the program.
struct LoopFailure {
    std::atomic<bool> failed{false};
    std::exception_ptr exception;
};

// Runs body() for one iteration of a loop unless an iteration has failed
// already, keeping what it throws in `failure`.
template <class Body>
void run_keeping_failure(LoopFailure& failure, Body&& body) {
    if (failure.failed.load(std::memory_order_relaxed)) return;
    try {
        body();
    } catch (...) {
        if (!failure.failed.exchange(true)) failure.exception = std::current_exception();
    }
}

// After the loop: rethrows what an iteration threw.
inline void rethrow_loop_failure(const LoopFailure& failure) {
    if (failure.exception) std::rethrow_exception(failure.exception);
}

// The step of an iteration that one thread does alone (combining the pieces'
// results, the console, the test that ends the iteration), then a barrier.
template <class Step>
void team_master(Team& team, Step&& step) {
    team_master_step(team, step);
    team_barrier(team);
}

}  // namespace growth
