#include "common/interrupted_run.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace growth {

namespace {

struct TemporaryFiles {
    std::mutex mutex;
    std::vector<std::string> paths;
};

TemporaryFiles& temporary_files() {
    // Never destroyed: the signals' thread may use it while the process exits.
    static TemporaryFiles* files = new TemporaryFiles;
    return *files;
}

sigset_t interrupting_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

// With the files' lock held: removes the noted files and ends the process.
[[noreturn]] void end_interrupted(TemporaryFiles& files, int signal) {
    for (const std::string& path : files.paths) ::unlink(path.c_str());
    ::_exit(128 + signal);
}

[[noreturn]] void take_signals(sigset_t set) {
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    TemporaryFiles& files = temporary_files();
    // Held until the process ends: no temporary file is created after this.
    files.mutex.lock();
    end_interrupted(files, signal);
}

// The interrupting signal that has come but that the signals' thread has not
// taken yet (0 if none): on a busy machine that thread may wait for a
// processor while the run goes on writing.
int signal_not_taken_yet() {
    const sigset_t set = interrupting_signals();
    sigset_t pending;
    if (sigpending(&pending) != 0) return 0;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        if (sigismember(&set, signal) == 1 && sigismember(&pending, signal) == 1) return signal;
    return 0;
}

}  // namespace

void remove_temporary_files_when_interrupted() {
    const sigset_t set = interrupting_signals();
    sigset_t before;
    if (pthread_sigmask(SIG_BLOCK, &set, &before) != 0) return;
    try {
        std::thread(take_signals, set).detach();
    } catch (const std::system_error&) {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
}

int make_noted_temporary_file(std::string& path_template, int flags) {
    TemporaryFiles& files = temporary_files();
    // Everything that can fail to allocate comes before the file exists.
    std::string noted = path_template;
    const std::lock_guard lock(files.mutex);
    files.paths.reserve(files.paths.size() + 1);
    const int fd = ::mkostemp(path_template.data(), flags);
    if (fd >= 0) {
        std::copy(path_template.begin(), path_template.end(), noted.begin());
        files.paths.push_back(std::move(noted));
    }
    return fd;
}

void end_run_if_interrupted() {
    TemporaryFiles& files = temporary_files();
    const std::lock_guard lock(files.mutex);
    if (const int signal = signal_not_taken_yet(); signal != 0) end_interrupted(files, signal);
}

void forget_temporary_file(const std::string& path) {
    TemporaryFiles& files = temporary_files();
    const std::lock_guard lock(files.mutex);
    const auto it = std::find(files.paths.begin(), files.paths.end(), path);
    if (it != files.paths.end()) files.paths.erase(it);
}

RenameOutcome rename_noted_temporary_files(const std::vector<std::pair<std::string, std::string>>& renames) {
    TemporaryFiles& files = temporary_files();
    // The signals' thread takes this lock before it removes anything.
    const std::lock_guard lock(files.mutex);
    if (const int signal = signal_not_taken_yet(); signal != 0) end_interrupted(files, signal);
    // A folder in a target's place is the one failure a rename within the
    // folder meets that the writing did not: found before anything is renamed.
    for (std::size_t r = 0; r < renames.size(); ++r) {
        struct stat target {};
        if (::lstat(renames[r].second.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) return RenameOutcome{r, EISDIR, 0};
    }
    for (std::size_t r = 0; r < renames.size(); ++r) {
        const auto& [from, to] = renames[r];
        if (std::rename(from.c_str(), to.c_str()) != 0) return RenameOutcome{r, errno, r};
        const auto it = std::find(files.paths.begin(), files.paths.end(), from);
        if (it != files.paths.end()) files.paths.erase(it);
    }
    return RenameOutcome{renames.size(), 0, renames.size()};
}

}  // namespace growth
