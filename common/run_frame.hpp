// The frame every program runs in: clocks, banner, steady state, the
// announcements, the elapsed-time and CPU-time reports and the closing lines.
#pragma once

#include "common/model.hpp"
#include "common/record_layout.hpp"
#include "common/shock_chain.hpp"
#include "common/text_sink.hpp"

namespace growth {

struct RunClock {
    double t_first = 0.0;
    double t_second = 0.0;
};

struct CpuTimes {
    float user = 0.0f;
    float system = 0.0f;
    float total = 0.0f;
};

// Seconds since 1970 with the resolution of the system clock.
double wall_seconds();
// User and system CPU seconds of this process.
CpuTimes process_cpu_seconds();

void run_start(RunClock& clock);
// Wall time since the second reading at start, less the cost of one reading.
double run_elapsed(const RunClock& clock);
// The same for a given end reading t_end.
double elapsed_until(const RunClock& clock, double t_end);
void run_cpu_report(TextSink& console);
// The CPU-time records for given times (blank_record and two formatted records).
void write_cpu_report(TextSink& console, const CpuTimes& times);

void report_banner(TextSink& console);
void report_steady_state(TextSink& console, const Model& model);
void report_shock_chain_size(TextSink& console, std::int32_t nz);
// The same sentence for the model's process: Tauchen's as above, or naming
// Rouwenhorst's method or the chain file.
void report_shock_process(TextSink& console, const Model& model);
void report_solve_announcement(TextSink& console, double tolerance);
void report_elapsed(TextSink& console, double seconds);
void report_end(TextSink& console);

// The opening of every run: clocks, banner and steady state, the model's shock
// chain in Tauchen.txt and transition.txt (with rho and sigma of the
// calibration, or for a chain file the autocorrelation and innovation standard
// deviation the chain implies), the number of states and, where the
// program announces its solve, the announcement; then the capital grid's
// summary and grid_k.txt. The three files only with text_files.
void begin_run(TextSink& console, RunClock& clock, const Model& model, const RecordLayout& transition_layout,
               bool announce_solve, bool text_files = true);
// The close of every run: the CPU-time report and "End of the program".
void end_run(TextSink& console);

}  // namespace growth
