#include "common/run_summary.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

#include "common/text_sink.hpp"

namespace growth {

namespace {

// Keys keep the order they were added in: the configuration reads as
// --print-config lists it.
using Json = nlohmann::ordered_json;

// JSON has no NaN or infinity; a figure that was not computed (or overflowed)
// reads back as null rather than as a number it never was.
Json real(double x) {
    return std::isfinite(x) ? Json(x) : Json(nullptr);
}

Json config_value(const ConfigValue& value) {
    return std::visit(
        [](const auto& v) -> Json {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, double>)
                return real(v);
            else if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::monostate>)
                return Json(nullptr);
            else
                return Json(v);
        },
        value);
}

Json configuration(const ConfigEntries& config) {
    Json object = Json::object();
    for (const auto& [key, value] : config) object[key] = config_value(value);
    return object;
}

Json steady_state(const RunFigures& figures) {
    Json object = {{"y_ss", real(figures.y_ss)}, {"k_ss", real(figures.k_ss)}};
    // Without labor the hours are fixed at one: not a figure of the model.
    if (figures.with_labor) object["l_ss"] = real(figures.l_ss);
    return object;
}

Json loops(const std::vector<LoopFigures>& figures) {
    Json list = Json::array();
    for (const LoopFigures& loop : figures)
        list.push_back({{"loop", loop.loop},
                        {"iterations", loop.iterations},
                        {"converged", loop.converged},
                        {"last_distance", real(loop.last_distance)},
                        {"tolerance", real(loop.tolerance)}});
    return list;
}

Json safeguards(const std::vector<SafeguardUse>& uses) {
    Json object = Json::object();
    for (const SafeguardUse& use : uses) object[use.what] = use.count;
    return object;
}

Json series(const SeriesStatistics& s) {
    return {{"std", real(s.std)},
            {"relative_std", real(s.relative_std)},
            {"autocorrelation", real(s.autocorrelation)},
            {"correlation_with_y", real(s.correlation_with_y)}};
}

Json moments(const MomentsFigures& m) {
    Json object = {{"periods", m.periods}, {"burn_in", m.burn_in}, {"hp_lambda", real(m.hp_lambda)}, {"seed", m.seed}};
    for (const VariableMoments& v : m.variables) {
        Json entry = {{"mean", real(v.mean)}};
        entry.update(series(v.logs));
        entry["hp"] = series(v.hp);
        object[v.name] = entry;
    }
    return object;
}

Json impulse_responses(const ImpulseResponseFigures& irf) {
    Json object = {{"periods", irf.periods},
                   {"unit", "percent"},
                   {"shock_state", irf.shock_state},
                   {"base_state", irf.base_state},
                   {"shock", real(irf.shock)},
                   {"target_shock", real(irf.target_shock)},
                   {"start_capital", real(irf.start_capital)}};
    for (std::size_t v = 0; v < irf.names.size(); ++v) {
        Json values = Json::array();
        for (const double x : irf.responses[v]) values.push_back(real(x));
        object[irf.names[v]] = values;
    }
    return object;
}

Json distribution(const DistributionFigures& d) {
    return {{"mean_capital", real(d.mean_capital)},
            {"capital_p01", real(d.capital_p01)},
            {"capital_p99", real(d.capital_p99)},
            {"first_point_share", real(d.first_point_share)},
            {"last_point_share", real(d.last_point_share)},
            {"leans_on_edge", d.leans_on_edge},
            {"iterations", d.iterations},
            {"residual", real(d.residual)}};
}

// The analyses a run computed, after the figures every run has.
void add_analyses(Json& record, const RunFigures& figures) {
    if (figures.moments) record["moments"] = moments(*figures.moments);
    if (figures.irf) record["irf"] = impulse_responses(*figures.irf);
    if (figures.distribution) record["distribution"] = distribution(*figures.distribution);
}

Json summary(const ConfigEntries& config, const RunFigures& figures) {
    return {{"program", figures.program},
            {"configuration", configuration(config)},
            {"steady_state", steady_state(figures)},
            {"loops", loops(figures.loops)},
            {"safeguards", safeguards(figures.safeguards)},
            {"converged", figures.converged},
            {"elapsed_seconds", real(figures.elapsed_seconds)},
            {"cpu_seconds", real(figures.cpu_seconds)},
            {"mean_euler_error", real(figures.mean_euler_error)},
            {"max_euler_error", real(figures.max_euler_error)},
            {"grid_edge_periods", {{"lower", figures.grid_edge_lower}, {"upper", figures.grid_edge_upper}}},
            {"files", figures.files},
            {"exit_status", figures.exit_status},
            {"message", figures.message}};
}

}  // namespace

void write_run_summary(const std::filesystem::path& file, const ConfigEntries& config, const RunFigures& figures) {
    // dump() writes each double in the shortest form that reads back to the
    // same bits (never more than 17 significant digits). A message that is not
    // valid UTF-8 (a file name from the system) keeps its bytes as U+FFFD
    // rather than making the record unwritable.
    Json record = summary(config, figures);
    add_analyses(record, figures);
    const std::string text = record.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    TextSink sink = open_result_file(file.string());
    write_records_text(sink, text);
    close_result_file(sink);
}

}  // namespace growth
