/*
 * Writes the analysis figures as text files of fixed-width columns. Each writer opens its result
 * file, puts down lines of explanation, a header and then one record per variable, period or
 * capital point, and closes the file. Headers take their widths from printf formats and the rows
 * theirs from a parsed record layout, so the two must be changed together for the columns to stay
 * aligned. The figures are printed as given; only a capital point's total over the shock states is
 * summed here.
 */
#include "common/analysis_files.hpp"

#include <cstdio>
#include <span>

#include "common/formatted.hpp"
#include "common/record_layout.hpp"
#include "common/text_sink.hpp"

namespace growth {

namespace {

// A line of text built with printf's formats.
template <typename... Args>
std::string line(const char* format, Args... args) {
    // Text beyond 511 characters is cut, not overflowed, so a longer explanation needs a larger
    // buffer. The arguments must match the format's conversions exactly, which is why 64-bit
    // counts are cast to long long for %lld.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

}  // namespace

void write_moments_file(const MomentsFigures& m) {
    TextSink file = open_result_file(moments_file);
    write_record(file, line("Moments of a simulated path: %lld periods after a burn-in of %lld, seed %lld",
                            static_cast<long long>(m.periods), static_cast<long long>(m.burn_in),
                            static_cast<long long>(m.seed)));
    write_record(file, "mean: of the level; std: standard deviation of the log, in percent; rel std: relative to "
                       "output's; autocorr: first order; corr y: correlation with log output");
    // Seventeen significant digits are enough to read the same double back.
    write_record(file, line("hp: the same of the Hodrick-Prescott cycles of the logs, lambda %.17g", m.hp_lambda));
    write_record(file, "");
    write_record(file, line("%8s%20s%12s%12s%12s%12s%12s%12s%12s%12s", "variable", "mean", "std", "rel std",
                            "autocorr", "corr y", "hp std", "hp rel std", "hp autocorr", "hp corr y"));
    // The widths add up as in the header: 8 + 20 + 8 x 12 = 124 characters, the eight F12.4 fields
    // being four statistics of the logs and four of the cycles. The layout is fixed, so it is
    // parsed on the first call only.
    static const RecordLayout row = parse_layout("A8,F20.10,8F12.4");
    for (const VariableMoments& v : m.variables)
        write_formatted(file, row,
                        {std::string_view(v.name), v.mean, v.logs.std, v.logs.relative_std, v.logs.autocorrelation,
                         v.logs.correlation_with_y, v.hp.std, v.hp.relative_std, v.hp.autocorrelation,
                         v.hp.correlation_with_y});
    close_result_file(file);
}

void write_irf_file(const ImpulseResponseFigures& irf) {
    TextSink file = open_result_file(irf_file);
    write_record(file, line("Impulse responses to a productivity shock: state %d against the middle state %d, "
                            "z higher by %.17g (one standard deviation of z: %.17g)",
                            irf.shock_state, irf.base_state, irf.shock, irf.target_shock));
    write_record(file, line("from the ergodic mean of capital %.17g; 100 x (expected log with the shock - without "
                            "it); period 0 is the impact",
                            irf.start_capital));
    write_record(file, "");
    std::string header = line("%8s", "period");
    for (const std::string& name : irf.names) header += line("%14s", name.c_str());
    write_record(file, header);
    // The layout depends on the number of names: five give "I8,5F14.8", 78 characters a row. The
    // items come from responses instead, so names and responses must have the same length.
    const RecordLayout row = parse_layout("I8," + std::to_string(irf.names.size()) + "F14.8");
    std::vector<Item> items;
    for (std::int64_t t = 0; t < irf.periods; ++t) {
        items.clear();
        items.emplace_back(static_cast<std::int32_t>(t));
        // The index is not checked: each response must hold at least irf.periods values.
        for (const std::vector<double>& response : irf.responses) items.emplace_back(response[static_cast<std::size_t>(t)]);
        write_formatted(file, row, std::span<const Item>(items));
    }
    close_result_file(file);
}

void write_distribution_file(const DistributionFigures& f, const Table& mass, const std::vector<double>& points) {
    TextSink file = open_result_file(distribution_file);
    write_record(file, line("Ergodic distribution over capital and shock: %lld steps, residual %.3g",
                            static_cast<long long>(f.iterations), f.residual));
    write_record(file, line("mean capital %.17g; 1st percentile %.17g; 99th percentile %.17g", f.mean_capital,
                            f.capital_p01, f.capital_p99));
    write_record(file, line("share of the first grid point %.17g; of the last %.17g", f.first_point_share,
                            f.last_point_share));
    // The flag is taken from the figures, not worked out again from the shares printed above.
    write_record(file, f.leans_on_edge ? line("the distribution leans on the edge of the grid (a share above %g): "
                                              "the solution wants capital beyond it and is unreliable there",
                                              edge_share_limit)
                                       : std::string("the distribution stays off the edges of the grid"));
    write_record(file, "");
    std::string header = line("%20s%20s", "capital", "all states");
    // "state" in 14 characters and the number in 6 fill the 20 of one F20.16 field.
    for (std::int32_t j = 1; j <= mass.nz; ++j) header += line("%14s%6d", "state", j);
    write_record(file, header);
    const RecordLayout row = parse_layout("F20.10," + std::to_string(mass.nz + 1) + "F20.16");
    // Slot 0 is the capital point, slot 1 the total and slots 2 to nz + 1 the states, so state 1
    // lands in slot 2. The layout has the same nz + 2 fields.
    std::vector<double> values(static_cast<std::size_t>(mass.nz) + 2);
    for (std::int32_t i = 1; i <= mass.nk; ++i) {
        double all = 0.0;
        for (std::int32_t j = 1; j <= mass.nz; ++j) {
            values[static_cast<std::size_t>(j) + 1] = mass(i, j);
            all += mass(i, j);
        }
        // The table counts rows from 1 and the vector from 0; points needs at least mass.nk
        // entries.
        values[0] = points[static_cast<std::size_t>(i) - 1];
        values[1] = all;
        write_formatted(file, row, {std::span<const double>(values)});
    }
    close_result_file(file);
}

}  // namespace growth
