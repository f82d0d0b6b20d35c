// The threads of the OpenMP build's parallel loops, started before the run's
// work. OpenMP's runtime ends the process with a message of its own (and a
// blank line) when it cannot start a thread; a run that cannot have its
// threads says so itself, in one line, before it has computed or written
// anything.
#pragma once

#include <optional>
#include <string>

namespace growth {

// Starts the team of the parallel loops (max_team_threads() threads) once a
// trial shows that that many threads can be started. Returns why not. Does
// nothing in the single-threaded build.
std::optional<std::string> start_thread_team();

}  // namespace growth
