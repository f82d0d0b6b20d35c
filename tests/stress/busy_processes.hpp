// Processes that keep processors busy while a run is watched, as other jobs on
// a shared machine do: the run's threads then arrive late at every meeting.
#pragma once

#include <sys/types.h>

#include <vector>

namespace growth::stress {

class BusyProcesses {
public:
    // `per_cpu` spinning processes on each of `cpus`, each ending itself after
    // `lifetime_seconds` should this object never get to end it.
    BusyProcesses(const std::vector<int>& cpus, int per_cpu, unsigned lifetime_seconds);
    ~BusyProcesses();
    BusyProcesses(const BusyProcesses&) = delete;
    BusyProcesses& operator=(const BusyProcesses&) = delete;

private:
    std::vector<pid_t> pids_;
};

}  // namespace growth::stress
