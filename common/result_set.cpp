#include "common/result_set.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "common/interrupted_run.hpp"
#include "common/text_sink.hpp"

namespace growth {

namespace {

struct KeptFile {
    std::string temp_name;
    std::string name;
};

struct ResultSet {
    bool open = false;
    std::vector<KeptFile> kept;
};

// One set per process: every writer of a result file goes through
// commit_result_file, which must not need to be told which run it serves.
ResultSet& result_set() {
    static ResultSet set;
    return set;
}

void remove_kept(std::vector<KeptFile>& kept, std::size_t from) noexcept {
    for (std::size_t f = from; f < kept.size(); ++f) {
        ::unlink(kept[f].temp_name.c_str());
        forget_temporary_file(kept[f].temp_name);
    }
    kept.clear();
}

}  // namespace

void open_result_set() {
    ResultSet& set = result_set();
    set.open = true;
    set.kept.clear();
}

bool result_set_is_open() {
    return result_set().open;
}

void keep_for_result_set(const std::string& temp_name, const std::string& name) {
    ResultSet& set = result_set();
    // A file written twice in one run: the later one wins, at the earlier's place.
    for (KeptFile& file : set.kept)
        if (file.name == name) {
            ::unlink(file.temp_name.c_str());
            forget_temporary_file(file.temp_name);
            file.temp_name = temp_name;
            return;
        }
    set.kept.push_back(KeptFile{temp_name, name});
}

void commit_result_set() {
    ResultSet& set = result_set();
    set.open = false;
    std::vector<KeptFile> kept = std::move(set.kept);
    set.kept.clear();
    std::vector<std::pair<std::string, std::string>> renames;
    renames.reserve(kept.size());
    for (const KeptFile& file : kept) renames.emplace_back(file.temp_name, file.name);
    const RenameOutcome outcome = rename_noted_temporary_files(renames);
    if (outcome.failed < kept.size()) {
        const std::string name = kept[outcome.failed].name;
        remove_kept(kept, outcome.renamed);
        throw OutputError(name + ": " + std::strerror(outcome.error != 0 ? outcome.error : EIO));
    }
}

void discard_result_set() noexcept {
    ResultSet& set = result_set();
    set.open = false;
    remove_kept(set.kept, 0);
}

}  // namespace growth
