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
    const std::string text =
        summary(config, figures).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    TextSink sink = open_result_file(file.string());
    write_records_text(sink, text);
    close_result_file(sink);
}

}  // namespace growth
