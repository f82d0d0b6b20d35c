// The speed-up of each optimized solver over its literal form, measured side
// by side on a reduced grid (coarser grids than about 150 points may never
// converge), and the check that both forms give the same tables and the same
// progress records bit for bit.
//
// Usage: literal_vs_fast [--nk LIST] [--repeats N] [PROGRAM ...]
//   --nk LIST     grid sizes, comma separated (default 150,200)
//   --repeats N   runs of each form; the median time is shown (default 1)
//   PROGRAM ...   vfi_nolabor egm_nolabor vfi_labor egm_labor (default: all)
//
// Exit status: 0 when every pair agrees, 1 when one differs, 2 on a usage error.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "apps/egm_labor/stage_sequence.hpp"
#include "apps/egm_nolabor/iterate_egm_nolabor.hpp"
#include "apps/vfi_labor/iterate_value_labor.hpp"
#include "apps/vfi_nolabor/iterate_value_nolabor.hpp"
#include "bench/model_setup.hpp"
#include "common/text_sink.hpp"

namespace growth {
namespace {

// Everything one solve leaves behind that must not depend on the form.
struct SolveResult {
    // The order is fixed within each solver, because first_difference names a differing table by
    // its place in this list.
    std::vector<Table> tables;
    std::string transcript;
    std::string work;  // sweeps or iterations, for the report
};

enum class Form { Fast, Literal };

// Like the other three solve functions, it makes its tables and transcript afresh on each call, so
// both forms and all repeats start from the same state.
SolveResult solve_vfi_nolabor(const Model& model, Form form) {
    SolveResult r;
    TextSink console = memory_sink(r.transcript);
    Table value = start_value_vfi_nolabor(model.nk());
    Table g_k = make_table(model.nk(), calibration.nz);
    Table g_c = make_table(model.nk(), calibration.nz);
    if (form == Form::Fast)
        vfi_nolabor::iterate_value_nolabor(model, SolverSettings{}, console, value, g_k, g_c);
    else
        vfi_nolabor::iterate_value_nolabor_literal(model, SolverSettings{}, console, value, g_k, g_c);
    // Sweeps are counted from the printed records. The prefix must match from the record's first
    // character: this one has no leading blank, while the one in solve_vfi_labor has, and a
    // mismatch would give 0 sweeps.
    r.work = std::to_string(records_starting_with(r.transcript, "Iteration =")) + " sweeps";
    r.tables = {value, g_k, g_c};
    return r;
}

SolveResult solve_vfi_labor(const Model& model, Form form) {
    SolveResult r;
    TextSink console = memory_sink(r.transcript);
    Table value = start_value_vfi_labor(model.nk());
    Table g_k = make_table(model.nk(), calibration.nz);
    Table g_c = make_table(model.nk(), calibration.nz);
    Table g_l = make_table(model.nk(), calibration.nz);
    if (form == Form::Fast)
        vfi_labor::iterate_value_labor(model, SolverSettings{}, console, value, g_k, g_c, g_l);
    else
        vfi_labor::iterate_value_labor_literal(model, SolverSettings{}, console, value, g_k, g_c, g_l);
    r.work = std::to_string(records_starting_with(r.transcript, " Iteration =")) + " sweeps";
    r.tables = {value, g_k, g_c, g_l};
    return r;
}

// The iteration count is read from the transcript, so it is a lower bound: a solve that stops at
// iteration 137 last printed 100 and is reported as ">=100 iterations".
SolveResult solve_egm_nolabor(const Model& model, Form form) {
    SolveResult r;
    TextSink console = memory_sink(r.transcript);
    Table value = start_value_egm_nolabor(model.nk());
    Table g_k = make_table(model.nk(), calibration.nz);
    Table g_c = make_table(model.nk(), calibration.nz);
    if (form == Form::Fast)
        egm_nolabor::iterate_egm_nolabor(model, SolverSettings{}, console, value, g_k, g_c);
    else
        egm_nolabor::iterate_egm_nolabor_literal(model, SolverSettings{}, console, value, g_k, g_c);
    // Progress is printed every 50 iterations only.
    r.work = ">=" + std::to_string(last_counter_after(r.transcript, " Iteration:")) + " iterations";
    r.tables = {value, g_k, g_c};
    return r;
}

SolveResult solve_egm_labor(const Model& model, Form form) {
    SolveResult r;
    TextSink console = memory_sink(r.transcript);
    // No starting-value helper is called for this program; value goes to the solver as make_table
    // leaves it, the same for both forms.
    Table value = make_table(model.nk(), calibration.nz);
    Table g_l = make_table(model.nk(), calibration.nz);
    Table g_k = make_table(model.nk(), calibration.nz);
    Table g_c = make_table(model.nk(), calibration.nz);
    Table endo_capital = make_table(model.nk(), calibration.nz);
    const egm_labor::StageCounts counts =
        form == Form::Fast
            ? egm_labor::solve_egm_labor(model, SolverSettings{}, console, value, g_k, g_c, g_l, endo_capital)
            : egm_labor::solve_egm_labor_literal(model, SolverSettings{}, console, value, g_k, g_c, g_l,
                                                 endo_capital);
    // Only the total is reported and compared: entries of 40 and 25 give 65.
    std::int32_t inner = 0;
    for (std::int32_t n : counts.inner_iterations) inner += n;
    r.work = std::to_string(counts.fixed_labor_iterations) + " fixed + " + std::to_string(counts.passes) +
             " passes (" + std::to_string(inner) + " iterations)";
    // The counts belong to the result too: a form that took another path differs.
    Table counts_table = make_table(1, 3);
    // Table indices start at 1. A 32-bit count is exact as a double, so comparing the bits of this
    // table compares the counts themselves.
    counts_table(1, 1) = counts.fixed_labor_iterations;
    counts_table(1, 2) = counts.passes;
    counts_table(1, 3) = inner;
    // g_l comes second here, though the solver takes it after g_k and g_c. A reported "table 2" is
    // therefore labor for this program but g_k for the others, and "table 6" means the counts.
    r.tables = {value, g_l, g_k, g_c, endo_capital, counts_table};
    return r;
}

// One row of the program list. The variant has to suit the solver, since run builds the model from
// it and hands that model to solve.
struct Program {
    const char* name;
    ModelVariant variant;
    SolveResult (*solve)(const Model&, Form);
};

// The names are what the command line must match exactly, and the order is the order of the report
// when no program is named.
const Program programs[] = {
    {"vfi_nolabor", ModelVariant::NoLabor, solve_vfi_nolabor},
    {"egm_nolabor", ModelVariant::NoLabor, solve_egm_nolabor},
    {"vfi_labor", ModelVariant::WithLabor, solve_vfi_labor},
    {"egm_labor", ModelVariant::WithLabor, solve_egm_labor},
};

struct Timing {
    double wall = 0.0;
    double cpu = 0.0;
};

// The process clock adds up the time of all threads, so on several threads the CPU seconds of a
// solve can exceed its wall seconds.
double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Takes its own copy, so sorting leaves the caller's order alone. The list must not be empty,
// which run ensures by refusing fewer than 1 repeat. For 1, 2, 4, 9 the result is the mean of the
// middle two, 3.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Median wall and CPU seconds of `repeats` solves; the result of the last.
Timing time_solve(const Program& p, const Model& s, Form form, int repeats, SolveResult& result) {
    std::vector<double> wall, cpu;
    for (int r = 0; r < repeats; ++r) {
        // The wall clock starts before the CPU clock is read and stops after it, so the CPU
        // interval lies inside the wall interval.
        const auto w0 = std::chrono::steady_clock::now();
        const double c0 = cpu_seconds();
        // The timed span includes making the tables and the starting values as well as the solve.
        // An exception leaves result as it was before this repeat.
        result = p.solve(s, form);
        cpu.push_back(cpu_seconds() - c0);
        wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count());
    }
    return {median(wall), median(cpu)};
}

// Names the first table or the transcript that differs, or returns "".
std::string first_difference(const SolveResult& a, const SolveResult& b) {
    // Checked first so that the loop below can index both lists with one counter.
    if (a.tables.size() != b.tables.size()) return "number of tables";
    for (std::size_t t = 0; t < a.tables.size(); ++t)
        if (!identical_bits(a.tables[t], b.tables[t])) return "table " + std::to_string(t + 1);
    if (a.transcript != b.transcript) return "progress records";
    return "";
}

// Returns the exit status for a usage error, so that run can report and leave in one statement.
int usage_error(const char* message) {
    std::fprintf(stderr, "literal_vs_fast: %s\n", message);
    return 2;
}

int run(int argc, char** argv) {
    std::vector<std::int32_t> sizes{150, 200};
    int repeats = 1;
    std::vector<const Program*> chosen;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--nk" || arg == "--repeats") {
            if (a + 1 >= argc) return usage_error((arg + " needs a value").c_str());
            // Stepping a here consumes the value, so the loop does not take it for a program name.
            const std::string v = argv[++a];
            if (arg == "--repeats") {
                repeats = std::atoi(v.c_str());
                if (repeats < 1) return usage_error("--repeats needs a whole number of at least 1");
                continue;
            }
            // A given list replaces the default sizes instead of adding to them.
            sizes.clear();
            std::size_t start = 0;
            // The bound includes v.size() so that an empty last entry is still looked at: "150,"
            // reads 150, then an empty piece that atoi turns into 0, which is refused. For
            // "150,200" start goes 0, 4, 8 and the loop ends.
            while (start <= v.size()) {
                const std::size_t comma = std::min(v.find(',', start), v.size());
                const int nk = std::atoi(v.substr(start, comma - start).c_str());
                if (nk < 2) return usage_error("--nk needs grid sizes of at least 2, comma separated");
                sizes.push_back(nk);
                start = comma + 1;
            }
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            std::printf("usage: literal_vs_fast [--nk LIST] [--repeats N] [PROGRAM ...]\n");
            return 0;
        }
        const Program* found = nullptr;
        for (const Program& p : programs)
            if (arg == p.name) found = &p;
        if (found == nullptr) return usage_error(("unknown program or option '" + arg + "'").c_str());
        // Points into the constant programs array, so it stays valid. A name given twice is run
        // twice.
        chosen.push_back(found);
    }
    if (chosen.empty())
        for (const Program& p : programs) chosen.push_back(&p);

    std::printf("%-12s %5s %11s %11s %11s %11s %9s  %-9s %s\n", "program", "nk", "fast wall", "fast cpu",
                "literal wall", "literal cpu", "speed-up", "identical", "work");
    std::fflush(stdout);
    int status = 0;
    for (const Program* p : chosen) {
        for (std::int32_t nk : sizes) {
            // Built, or fetched from the cache, before any clock starts, so the cost of the model
            // is in neither form's time.
            const Model& setup = bench_model(p->variant, nk);
            SolveResult fast, literal;
            std::string difference;
            Timing tf, tl;
            // A solver that throws spoils only its own row: the error text becomes the difference
            // and the next pair still runs.
            try {
                tf = time_solve(*p, setup, Form::Fast, repeats, fast);
                tl = time_solve(*p, setup, Form::Literal, repeats, literal);
                difference = first_difference(fast, literal);
            } catch (const std::exception& e) {
                difference = std::string("error: ") + e.what();
            }
            // Never set back to 0, so one differing pair decides the exit status whatever follows.
            if (!difference.empty()) status = 1;
            // The speed-up is literal over fast wall time: 12 s against 3 s prints 4.0x. If the
            // fast form threw, its time is still 0 and the guard prints 0.0 instead of dividing by
            // it. The work column comes from the fast form.
            std::printf("%-12s %5d %10.3fs %10.3fs %11.3fs %10.3fs %8.1fx  %-9s %s\n", p->name, nk, tf.wall,
                        tf.cpu, tl.wall, tl.cpu, tf.wall > 0.0 ? tl.wall / tf.wall : 0.0,
                        difference.empty() ? "yes" : "NO", fast.work.c_str());
            if (!difference.empty()) std::printf("  differs: %s\n", difference.c_str());
            // Shows each finished row at once, even when the output goes to a file or pipe.
            std::fflush(stdout);
        }
    }
    return status;
}

}  // namespace
}  // namespace growth

int main(int argc, char** argv) {
    return growth::run(argc, argv);
}
