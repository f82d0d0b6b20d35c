// Loops that the OpenMP build splits over threads. A loop is split into pieces
// of whole results (cells, columns, rows of cells, capital points); each result
// is computed by the same operations in the same order wherever it runs, so the
// results are the same bits with any number of threads. Reductions combine
// per-piece results so that the double the serial scan finds wins.
//
// The iterations' phases are for_each_piece calls: oneTBB's parallel_for, whose
// waits end when the running pieces end, so that a worker that has lost its
// processor to another program holds nobody up, and whose first failing piece
// ends the call (docs/notes/performance_notes.md). What needs a whole phase's results (the
// checks, the console) runs on the calling thread between calls.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>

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
// program) takes fewer of them: rows of an expectation, 16 rows being one
// register block of it.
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
// single-threaded build would throw it. A piece may call for_each_piece in
// turn: threads without a piece of the outer call take the inner pieces.
template <class Body>
void for_each_piece(std::size_t n, const Body& body) {
#ifdef SOLVER_OPENMP
    run_pieces(n, PieceCall{[](const void* b, std::size_t p) { (*static_cast<const Body*>(b))(p); }, &body});
#else
    for (std::size_t p = 0; p < n; ++p) body(p);
#endif
}

// The calling thread's number among the threads that run for_each_piece
// calls, from 0 to max_team_threads() - 1: 0 on the calling thread, outside
// any call and in the single-threaded build.
#ifdef SOLVER_OPENMP
int piece_thread();
#else
inline int piece_thread() { return 0; }
#endif

// A child process made by fork has only the thread that called fork: its
// parallel regions and for_each_piece calls must not wait for the parent's
// other threads (for_each_piece runs on the calling thread alone when the
// count is 1).
inline void use_one_thread_after_fork() {
#ifdef SOLVER_OPENMP
    omp_set_num_threads(1);
#endif
}

// Most threads a parallel region or for_each_piece call can have (1 in the
// single-threaded build): the size of arrays of per-thread results.
inline int max_team_threads() {
#ifdef SOLVER_OPENMP
    return omp_get_max_threads();
#else
    return 1;
#endif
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

}  // namespace growth
