/*
 * Builds and caches models by variant and grid size, makes starting tables, and reads results back
 * out of solver transcripts. Both transcript readers go through for_each_record, which splits the
 * text into lines, and differ only in what they keep of a matching record.
 */
#include "bench/model_setup.hpp"

#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

namespace growth {

const Model& bench_model(ModelVariant variant, std::int32_t nk) {
    // A std::map does not move its elements when others are added, so references handed out
    // earlier stay valid.
    static std::map<std::pair<ModelVariant, std::int32_t>, Model> models;
    auto found = models.find({variant, nk});
    if (found != models.end()) return found->second;
    Calibration c = calibration;
    c.nk = nk;
    return models.emplace(std::make_pair(variant, nk), build_model(c, variant)).first->second;
}

Table start_value_vfi_nolabor(std::int32_t nk) { return make_table(nk, calibration.nz, initial_value_vfi_nolabor); }

Table start_value_vfi_labor(std::int32_t nk) { return make_table(nk, calibration.nz, initial_value_vfi_labor); }

Table start_value_egm_nolabor(std::int32_t nk) {
    Table value = make_table(nk, calibration.nz);
    for (std::int32_t i = 1; i <= nk; ++i)
        for (std::int32_t j = 1; j <= calibration.nz; ++j)
            value(i, j) = static_cast<double>(i) / 1000.0 - initial_value_egm_nolabor_offset;
    return value;
}

// Comparing bytes tells 0.0 from -0.0, which == would not. The size checks come first to keep
// memcmp inside both tables.
bool identical_bits(const Table& a, const Table& b) {
    return a.nk == b.nk && a.nz == b.nz && a.data.size() == b.data.size() &&
           std::memcmp(a.data.data(), b.data.data(), a.data.size() * sizeof(double)) == 0;
}

namespace {

// Calls f(record) for every record (line without its CR LF) of the transcript.
template <typename F>
void for_each_record(const std::string& transcript, F&& f) {
    std::size_t start = 0;
    while (start < transcript.size()) {
        std::size_t end = transcript.find('\n', start);
        // A last line without a line feed still counts as a record.
        if (end == std::string::npos) end = transcript.size();
        std::string_view record(transcript.data() + start, end - start);
        if (!record.empty() && record.back() == '\r') record.remove_suffix(1);
        f(record);
        start = end + 1;
    }
}

}  // namespace

std::int32_t records_starting_with(const std::string& transcript, std::string_view prefix) {
    std::int32_t count = 0;
    for_each_record(transcript, [&](std::string_view record) {
        if (record.starts_with(prefix)) ++count;
    });
    return count;
}

std::int32_t last_counter_after(const std::string& transcript, std::string_view prefix) {
    std::int32_t counter = 0;
    for_each_record(transcript, [&](std::string_view record) {
        if (!record.starts_with(prefix)) return;
        // strtol needs a terminated string, which a view into the transcript is not. It skips
        // leading blanks and stops after the digits; later matches overwrite earlier ones.
        const std::string rest(record.substr(prefix.size()));
        counter = static_cast<std::int32_t>(std::strtol(rest.c_str(), nullptr, 10));
    });
    return counter;
}

}  // namespace growth
