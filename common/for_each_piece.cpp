// for_each_piece of the OpenMP build: oneTBB's parallel_for in an arena of the
// regions' thread count, or OpenMP's own dynamic loop where oneTBB is not used
// (the ThreadSanitizer build). The single-threaded build has only the loop of
// the header.
#include "common/parallel_loops.hpp"

#ifdef SOLVER_OPENMP

#ifdef SOLVER_PIECES_TBB
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>

#include <memory>
#include <mutex>
#endif

namespace growth {

namespace {

#ifdef SOLVER_PIECES_TBB

// oneTBB's threads for one thread count: the library's pool may hold that
// many (more than the processors, as OpenMP allows, too) and the arena runs
// the pieces on that many, the calling thread among them.
struct PieceArena {
    // The arena is made whole here: the library makes it once, on first use,
    // and a use whose making failed (memory short) would leave every later
    // use waiting for ever; an arena that fails here is made anew next time.
    explicit PieceArena(int count)
        : threads(count),
          limit(oneapi::tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(count)),
          arena(count) {
        arena.initialize();
    }
    int threads;
    oneapi::tbb::global_control limit;
    oneapi::tbb::task_arena arena;
};

// The arena of the current thread count, made again when the count changes
// (a test's ThreadsForRegions). Held by its callers while they run in it, and
// never destroyed at exit, when the library's workers may still be leaving.
std::shared_ptr<PieceArena> piece_arena(int threads) {
    static std::mutex mutex;
    static auto* current = new std::shared_ptr<PieceArena>();
    const std::lock_guard lock(mutex);
    if (!*current || (*current)->threads != threads) {
        current->reset();  // one limit at a time: the smallest one alive holds
        *current = std::make_shared<PieceArena>(threads);
    }
    return *current;
}

void run_pieces_in_arena(std::size_t n, PieceCall piece, int threads) {
    using Range = oneapi::tbb::blocked_range<std::size_t>;
    const std::shared_ptr<PieceArena> pieces = piece_arena(threads);
    // One piece at a time, to whichever thread is free: a piece is long
    // enough to cost far more than its hand-out. An exception of a piece
    // cancels the call's other pieces and is rethrown here by the library.
    pieces->arena.execute([&] {
        oneapi::tbb::parallel_for(
            Range(0, n, 1),
            [piece](const Range& r) {
                for (std::size_t p = r.begin(); p < r.end(); ++p) piece(p);
            },
            oneapi::tbb::simple_partitioner());
    });
}

#else

void run_pieces_in_region(std::size_t n, PieceCall piece, int threads) {
    LoopFailure failure;
    SOLVER_OMP(omp parallel for schedule(dynamic) num_threads(threads))
    for (std::size_t p = 0; p < n; ++p) run_keeping_failure(failure, [&] { piece(p); });
    rethrow_loop_failure(failure);
}

#endif

}  // namespace

int piece_thread() {
#ifdef SOLVER_PIECES_TBB
    // The thread's slot in the arena it runs in; a thread in no arena has none.
    const int slot = oneapi::tbb::this_task_arena::current_thread_index();
    return slot < 0 ? 0 : slot;
#else
    return omp_get_thread_num();
#endif
}

void run_pieces(std::size_t n, PieceCall piece) {
    const int threads = max_team_threads();
    // One thread (a child after fork among them) or one piece: on the calling
    // thread, touching no other thread.
    if (threads <= 1 || n <= 1) {
        for (std::size_t p = 0; p < n; ++p) piece(p);
        return;
    }
#ifdef SOLVER_PIECES_TBB
    run_pieces_in_arena(n, piece, threads);
#else
    run_pieces_in_region(n, piece, threads);
#endif
}

}  // namespace growth

#endif
