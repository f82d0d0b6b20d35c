// What a run interrupted by SIGINT, SIGTERM or SIGHUP does: it removes the
// temporary result files it was writing (the files of an earlier run, and
// those this run has already put in place, stay as they are) and exits with status
// 128 plus the signal's number.
//
// The signals are blocked in every thread and taken by one thread of their
// own, which removes the files and ends the process outside any signal handler;
// a temporary file is created and noted under the same lock, so that none is
// created after the removal or left unnoted.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace growth {

// Blocks the signals and starts the thread that takes them. Called before the
// run starts any other thread (threads inherit the blocked signals); if that
// thread cannot be started, the signals keep their default effect.
void remove_temporary_files_when_interrupted();

// mkostemp(path_template, flags) noted as a temporary file: returns its
// descriptor (path_template then holds its name), or -1 with errno set.
int make_noted_temporary_file(std::string& path_template, int flags);

// Ends the run as the signals' thread would if an interrupting signal has come
// and that thread has not taken it yet; called before a result file replaces
// the earlier one, so that no file is replaced after the signal.
void end_run_if_interrupted();

// After the file has been renamed or removed.
void forget_temporary_file(const std::string& path);

// Renames noted temporary files over their targets, in order, as one step
// that an interrupting signal does not split: a signal that comes meanwhile
// takes effect after the last rename (one that came before, before the
// first). A folder in the place of a target is found before anything is
// renamed; otherwise it stops at the first rename that fails.
struct RenameOutcome {
    std::size_t failed;   // index of the failed rename; the number of renames when all succeeded
    int error;            // errno of the failed rename
    std::size_t renamed;  // how many were renamed (none when a check before the first failed)
};
RenameOutcome rename_noted_temporary_files(const std::vector<std::pair<std::string, std::string>>& renames);

}  // namespace growth
