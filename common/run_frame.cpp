/*
 * Frames a run's console output: begin_run starts the clock and prints the opening reports, and
 * end_run prints processor time and the closing line. Between them a caller can take run_elapsed,
 * which relies on the two readings run_start left in the RunClock, and hand the seconds to
 * report_elapsed. Processor time comes from the operating system at the moment of the report and
 * needs no clock. The reports write straight to the sink they are given, so the order of calls is
 * the order of the output.
 */
#include "common/run_frame.hpp"

#include <sys/resource.h>

#include <ctime>
#include <utility>

#include "common/chain_statistics.hpp"
#include "common/formatted.hpp"
#include "common/free_form.hpp"

namespace growth {

// Seconds since the epoch are near 1.7e9, where a double still resolves under a microsecond but a
// float would step by 128 s; keep readings in double until they have been subtracted.
double wall_seconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

CpuTimes process_cpu_seconds() {
    CpuTimes times;
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) == 0) {
        // Seconds and microseconds are added in double and narrowed to float only afterwards, so
        // the small part is not lost early.
        times.user = static_cast<float>(static_cast<double>(usage.ru_utime.tv_sec) +
                                        static_cast<double>(usage.ru_utime.tv_usec) * 1e-6);
        times.system = static_cast<float>(static_cast<double>(usage.ru_stime.tv_sec) +
                                          static_cast<double>(usage.ru_stime.tv_usec) * 1e-6);
    } else {
        // No process times: the processor time of the process clock, all as user time.
        times.user = static_cast<float>(static_cast<double>(std::clock()) / CLOCKS_PER_SEC);
        times.system = 0.0f;
    }
    // Formed from the already narrowed parts, in both branches.
    times.total = times.user + times.system;
    return times;
}

// Two readings back to back: their difference is the cost of reading the clock, which
// elapsed_until takes off.
void run_start(RunClock& clock) {
    clock.t_first = wall_seconds();
    clock.t_second = wall_seconds();
}

double run_elapsed(const RunClock& clock) { return elapsed_until(clock, wall_seconds()); }

// Equals (t_end - t_second) - (t_second - t_first), the interval less one clock reading. With
// readings 100.0, 100.1 and 105.1 it gives 100.0 + 105.1 - 200.2 = 4.9.
double elapsed_until(const RunClock& clock, double t_end) { return clock.t_first + t_end - 2.0 * clock.t_second; }

void write_cpu_report(TextSink& console, const CpuTimes& times) {
    // Parsed on the first call only. The A widths equal the lengths of the texts below (17 and 20
    // here), so rewording a text means changing its width too.
    static const RecordLayout total_layout = parse_layout("A17,1X,F8.2,1X,A20");
    static const RecordLayout split_layout = parse_layout("A5,1X,F8.2,1X,A24,1X,F5.2,1X,A23");
    blank_record(console);
    write_formatted(console, total_layout, {" Program has used", times.total, "seconds of CPU time,"});
    write_formatted(console, split_layout,
                    {" with", times.user, "seconds of user time and", times.system, "seconds of system time."});
}

void run_cpu_report(TextSink& console) { write_cpu_report(console, process_cpu_seconds()); }

void report_banner(TextSink& console) {
    blank_record(console);
    write_free_form(console, {"Beginning of the Program Value Function Iteration"});
    blank_record(console);
}

void report_steady_state(TextSink& console, const Model& model) {
    write_free_form(console, {"Steady State values"});
    const SteadyState& ss = model.steady_state;
    // Labor is listed only for the variant that has it.
    if (model.variant == ModelVariant::WithLabor) {
        write_free_form(console, {"Output: ", ss.y_ss, "Capital: ", ss.k_ss, "Labor: ", ss.l_ss});
    } else {
        write_free_form(console, {"Output: ", ss.y_ss, "Capital: ", ss.k_ss});
    }
}

void report_shock_chain_size(TextSink& console, std::int32_t nz) {
    blank_record(console);
    write_free_form(console,
                    {"For the stochastic shock, Tauchen`s approximation method with", nz, "points will be used."});
    blank_record(console);
}

void report_shock_process(TextSink& console, const Model& model) {
    // Tauchen's wording stands unless one of the two other processes is matched below.
    const char* method = "For the stochastic shock, Tauchen`s approximation method with";
    if (model.shock_process == ShockProcess::Rouwenhorst)
        method = "For the stochastic shock, Rouwenhorst`s method with";
    else if (model.shock_process == ShockProcess::File)
        method = "For the stochastic shock, the chain of shock_file with";
    blank_record(console);
    write_free_form(console, {method, model.nz(), "points will be used."});
    blank_record(console);
}

namespace {

// rho and sigma as Tauchen.txt lists them.
std::pair<double, double> listed_persistence(const Model& model) {
    if (model.shock_process != ShockProcess::File) return {model.calibration.rho, model.calibration.sigma};
    // A chain read from a file need not follow the calibration's rho and sigma, so both are
    // measured from the chain itself.
    const ChainStatistics stats = chain_statistics(model.chain);
    return {stats.autocorrelation, stats.innovation_std};
}

}  // namespace

void report_solve_announcement(TextSink& console, double tolerance) {
    write_free_form(console, {"Beginning the iteration of the value function with an initial linear guess "});
    write_free_form(console, {"and the sup norm with a tolerance of ", tolerance});
    blank_record(console);
}

void report_elapsed(TextSink& console, double seconds) {
    blank_record(console);
    write_free_form(console, {"Elapsed time in the main program =", seconds, "sec"});
    blank_record(console);
}

void report_end(TextSink& console) {
    blank_record(console);
    write_free_form(console, {"End of the program"});
    blank_record(console);
}

// The clock starts before anything is printed, so elapsed time includes these reports. Without
// text_files the shock chain is not written and its statistics are not computed; the console still
// gets the shock process line.
void begin_run(TextSink& console, RunClock& clock, const Model& model, const RecordLayout& transition_layout,
               bool announce_solve, bool text_files) {
    run_start(clock);
    report_banner(console);
    report_steady_state(console, model);
    if (text_files) {
        const auto [rho, sigma] = listed_persistence(model);
        write_shock_chain(model.chain, rho, sigma, transition_layout);
    }
    report_shock_process(console, model);
    if (announce_solve) report_solve_announcement(console, model.calibration.tolerance);
    report_capital_grid(console, model.grid, model.calibration.grid_coverage, text_files);
}

void end_run(TextSink& console) {
    run_cpu_report(console);
    report_end(console);
}

}  // namespace growth
