// The fixed-labor endogenous-grid stage of egm_labor on the program's grid,
// run on one of several ways of sharing its loops among threads, to compare
// the stage's own for_each_piece calls with OpenMP and oneTBB used directly on
// the same loops at the same bits (the hand-made team of common/parallel_loops
// that was measured against them here is gone: docs/notes/performance_notes.md):
//
//   team         the stage itself (iterate_egm_fixed_labor): since
//                2026-12-24 three for_each_piece calls an iteration, oneTBB's
//                parallel_for in the OpenMP build (the hand-made team's
//                home-first pieces and waits for pieces before)
//   omp          the same phases as `omp for schedule(runtime)` with OpenMP's
//                own barriers, in one parallel region
//   tbb          the same phases as oneTBB parallel_for calls (affinity
//                partitioner: a piece goes back to the thread that ran it)
//   tbb-simple   the same with pieces handed out one by one
//
// Phases of an iteration: the endogenous points of one column's rows, the
// value interpolated back at those rows (needs the column's points), the
// expectation of 16 rows (needs every column); then one thread checks the
// distance and writes the console record.
//
// Prints the thread count, the iterations, the seconds of the stage and a
// hash of the bits of the value table and of the transcript, so that runs on
// any backend and thread count can be compared with one another.
//
//   parallel_backends --backend omp --threads 15 [--nk 1000] [--wait passive|active] [--schedule dynamic|static]
//
// --wait sets OMP_WAIT_POLICY (and GOMP_SPINCOUNT=0 for passive): the GNU
// runtime reads them when it is loaded, so the program sets them and runs
// itself again.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#ifdef SOLVER_BENCH_TBB
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>
#endif

#include "apps/egm_labor/column_pieces_increasing.hpp"
#include "apps/egm_labor/expected_value.hpp"
#include "apps/egm_labor/iterate_egm_fixed_labor.hpp"
#include "common/largest_change.hpp"
#include "apps/egm_labor/stage_sequence.hpp"
#include "bench/model_setup.hpp"
#include "common/calibration.hpp"
#include "common/free_form.hpp"
#include "common/hinted_interpolation.hpp"
#include "common/interpolation.hpp"
#include "common/parallel_loops.hpp"
#include "common/real_power.hpp"
#include "common/text_sink.hpp"

namespace growth {
namespace {

using namespace egm_labor;

// The stage's arithmetic, entry for entry as iterate_egm_fixed_labor does it.
struct PhaseStage {
    std::int32_t nk = 0;
    std::int32_t nz = 0;
    const double* points = nullptr;
    double h = 0.0;
    double leisure_marginal = 0.0;
    double leisure_utility = 0.0;
    const Matrix* transition = nullptr;
    Table resources, endo_value, endo_resources, on_grid, w, next_w;
    std::size_t column_pieces = 0, point_pieces = 0, row_pieces = 0;
    std::vector<std::uint8_t> piece_increasing;
    std::vector<double> parts;
    std::int32_t counter = 0;
    TextSink* console = nullptr;
};

PhaseStage make_phase_stage(TextSink& console, const Table& value, const Model& setup, double labor) {
    PhaseStage s;
    s.nk = setup.nk();
    s.nz = calibration.nz;
    s.points = setup.grid.points.data();
    s.h = setup.grid.step;
    s.leisure_marginal = real_power(1.0 - labor, derived::minus_leisure_exponent);
    s.leisure_utility = real_power(1.0 - labor, derived::leisure_exponent);
    s.transition = &setup.chain.transition;
    s.resources = make_table(s.nk, s.nz);
    const double labor_power = real_power(labor, derived::one_minus_alpha);
    for (std::int32_t i = 1; i <= s.nk; ++i) {
        const double k = s.points[i - 1];
        for (std::int32_t j = 1; j <= s.nz; ++j)
            s.resources(i, j) = derived::one_minus_delta * k +
                                std::exp(setup.chain.z[j - 1]) * real_power(k, calibration.alpha) * labor_power;
    }
    s.endo_value = s.endo_resources = s.on_grid = s.next_w = make_table(s.nk, s.nz);
    s.w = value;
    s.column_pieces = pieces_per_column(s.nk);
    s.point_pieces = s.column_pieces * static_cast<std::size_t>(s.nz);
    s.row_pieces = piece_count(static_cast<std::size_t>(s.nk), expectation_rows_per_piece);
    s.piece_increasing.assign(s.point_pieces, 0);
    s.parts.assign(s.row_pieces, -HUGE_VAL);
    s.console = &console;
    return s;
}

void points_piece(PhaseStage& s, std::size_t p) {
    const auto [j, first, last] = column_piece(s.nk, p);
    const double* w = s.w.column(j).data();
    double* ev = s.endo_value.column(j).data();
    double* er = s.endo_resources.column(j).data();
    for (std::int32_t i = first; i < last; ++i) {
        const double d = (i == 0)          ? (w[1] - w[0]) / s.h
                         : (i == s.nk - 1) ? (w[s.nk - 1] - w[s.nk - 2]) / s.h
                                           : (w[i + 1] - w[i - 1]) / (2.0 * s.h);
        const double c = real_power(d * derived::inv_theta * s.leisure_marginal, derived::inv_mu_c_exponent);
        ev[i] = s.leisure_utility * real_power(c, derived::theta_one_minus_tau) * derived::inv_one_minus_tau + w[i];
        er[i] = c + s.points[i];
    }
    s.piece_increasing[p] = nodes_increasing_rows(er, first, last);
}

void interpolation_piece(PhaseStage& s, std::size_t p) {
    const auto [j, first, last] = column_piece(s.nk, p);
    const double* er = s.endo_resources.column(j).data();
    const bool increasing = column_pieces_increasing(er, s.nk, j, s.piece_increasing);
    interp_linear_rows_hinted(er, s.endo_value.column(j).data(), s.resources.column(j).data(), s.nk, increasing, first,
                              last, s.on_grid.column(j).data());
}

void rows_piece(PhaseStage& s, std::size_t p) {
    const PieceRange rows = piece_range(static_cast<std::size_t>(s.nk), expectation_rows_per_piece, p);
    const auto first = static_cast<std::int32_t>(rows.begin), last = static_cast<std::int32_t>(rows.end);
    expected_value_rows(s.on_grid, *s.transition, s.next_w, first, last);
    double largest = -HUGE_VAL;
    for (std::int32_t j = 1; j <= s.nz; ++j) {
        double* nw = s.next_w.column(j).data();
        const double* wj = s.w.column(j).data();
        for (std::int32_t i = first; i < last; ++i) {
            nw[i] = calibration.beta * nw[i];
            const double d = std::fabs(nw[i] - wj[i]);
            largest = (d > largest) ? d : largest;
        }
    }
    s.parts[p] = largest;
}

// The step one thread does after the phases; true once the stage has
// converged (the value on the grid is then the result).
bool finish_iteration(PhaseStage& s) {
    const double distance = combine_largest_change_from_first_cell(std::fabs(s.next_w.data[0] - s.w.data[0]), s.parts);
    ++s.counter;
    if (std::isnan(distance)) throw std::runtime_error("the distance of the iteration is not a number");
    if (s.counter % 100 == 0) write_free_form(*s.console, {"Iteration: ", s.counter, "Tolerance ", distance});
    std::swap(s.w, s.next_w);
    return !(distance > calibration.tolerance);
}

void scale_result(const PhaseStage& s, Table& value) {
    for (std::size_t q = 0; q < value.data.size(); ++q) value.data[q] = s.on_grid.data[q] * derived::one_minus_beta;
}

void run_omp_phases(PhaseStage& s) {
    bool done = false;
    std::exception_ptr failure;
    SOLVER_OMP(omp parallel)
    {
        for (;;) {
            SOLVER_OMP(omp for schedule(runtime))
            for (std::size_t p = 0; p < s.point_pieces; ++p) points_piece(s, p);
            SOLVER_OMP(omp for schedule(runtime))
            for (std::size_t p = 0; p < s.point_pieces; ++p) interpolation_piece(s, p);
            SOLVER_OMP(omp for schedule(runtime))
            for (std::size_t p = 0; p < s.row_pieces; ++p) rows_piece(s, p);
            SOLVER_OMP(omp single)
            {
                try {
                    done = finish_iteration(s);
                } catch (...) {
                    failure = std::current_exception();
                    done = true;
                }
            }
            if (done) break;
        }
    }
    if (failure) std::rethrow_exception(failure);
}

#ifdef SOLVER_BENCH_TBB
template <class Partitioner>
void run_tbb_phases(PhaseStage& s, int threads) {
    Partitioner points_partitioner, interpolation_partitioner, rows_partitioner;
    using Range = oneapi::tbb::blocked_range<std::size_t>;
    oneapi::tbb::task_arena arena(threads);
    arena.execute([&] {
        for (;;) {
            oneapi::tbb::parallel_for(
                Range(0, s.point_pieces, 1),
                [&](const Range& r) {
                    for (std::size_t p = r.begin(); p < r.end(); ++p) points_piece(s, p);
                },
                points_partitioner);
            oneapi::tbb::parallel_for(
                Range(0, s.point_pieces, 1),
                [&](const Range& r) {
                    for (std::size_t p = r.begin(); p < r.end(); ++p) interpolation_piece(s, p);
                },
                interpolation_partitioner);
            oneapi::tbb::parallel_for(
                Range(0, s.row_pieces, 1),
                [&](const Range& r) {
                    for (std::size_t p = r.begin(); p < r.end(); ++p) rows_piece(s, p);
                },
                rows_partitioner);
            if (finish_iteration(s)) break;
        }
    });
}
#endif

std::uint64_t hash_bytes(const void* data, std::size_t n, std::uint64_t h = 1469598103934665603ull) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    return h;
}

struct Options {
    std::string backend = "team";
    int threads = 1;
    std::int32_t nk = 1000;
    std::string wait;
    std::string schedule = "dynamic";
};

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: parallel_backends --backend team|omp|tbb|tbb-simple --threads N [--nk N]"
                 " [--wait passive|active] [--schedule dynamic|static]\n");
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (a + 1 >= argc) usage();
        const std::string value = argv[++a];
        if (arg == "--backend")
            o.backend = value;
        else if (arg == "--threads")
            o.threads = std::atoi(value.c_str());
        else if (arg == "--nk")
            o.nk = std::atoi(value.c_str());
        else if (arg == "--wait")
            o.wait = value;
        else if (arg == "--schedule")
            o.schedule = value;
        else
            usage();
    }
    if (o.threads < 1 || o.nk < 4) usage();
    return o;
}

// Sets the GNU runtime's wait policy and runs the program again, once.
void apply_wait_policy(const Options& o, char** argv) {
    if (o.wait.empty() || std::getenv("SOLVER_BENCH_WAIT_SET") != nullptr) return;
    if (o.wait == "passive") {
        setenv("OMP_WAIT_POLICY", "passive", 1);
        setenv("GOMP_SPINCOUNT", "0", 1);
    } else if (o.wait == "active") {
        setenv("OMP_WAIT_POLICY", "active", 1);
    } else {
        usage();
    }
    setenv("SOLVER_BENCH_WAIT_SET", "1", 1);
    execv("/proc/self/exe", argv);
    std::perror("parallel_backends: execv");
    std::exit(1);
}

int run(const Options& o) {
    const Model& setup = bench_model(ModelVariant::WithLabor, o.nk);
    std::string transcript;
    TextSink console = memory_sink(transcript);
    Table value = make_table(o.nk, calibration.nz);
    fill_initial_value(setup, value);
    const double labor = steady_state_labor.l_ss;
    omp_set_num_threads(o.threads);
    omp_set_schedule(o.schedule == "static" ? omp_sched_static : omp_sched_dynamic, 1);

    const auto start = std::chrono::steady_clock::now();
    std::int32_t iterations = 0;
    if (o.backend == "team") {
        iterations = iterate_egm_fixed_labor(setup, SolverSettings{}, console, value, labor);
    } else {
        PhaseStage s = make_phase_stage(console, value, setup, labor);
        if (o.backend == "omp")
            run_omp_phases(s);
#ifdef SOLVER_BENCH_TBB
        else if (o.backend == "tbb")
            run_tbb_phases<oneapi::tbb::affinity_partitioner>(s, o.threads);
        else if (o.backend == "tbb-simple")
            run_tbb_phases<oneapi::tbb::simple_partitioner>(s, o.threads);
#endif
        else
            usage();
        scale_result(s, value);
        iterations = s.counter;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s threads %d iterations %d stage %.4f s value %016llx transcript %016llx\n", o.backend.c_str(),
                o.threads, iterations, seconds,
                static_cast<unsigned long long>(hash_bytes(value.data.data(), value.data.size() * sizeof(double))),
                static_cast<unsigned long long>(hash_bytes(transcript.data(), transcript.size())));
    return 0;
}

}  // namespace
}  // namespace growth

int main(int argc, char** argv) {
    const growth::Options o = growth::parse(argc, argv);
    growth::apply_wait_policy(o, argv);
    try {
        return growth::run(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "parallel_backends: %s\n", e.what());
        return 1;
    }
}
