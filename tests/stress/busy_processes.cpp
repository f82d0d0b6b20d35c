/*
 * Forks children that spin on chosen processors, keeps their process ids, and kills and reaps them
 * when the object goes.
 */
#include "tests/stress/busy_processes.hpp"

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace growth::stress {

BusyProcesses::BusyProcesses(const std::vector<int>& cpus, int per_cpu, unsigned lifetime_seconds) {
    for (const int cpu : cpus) {
        for (int k = 0; k < per_cpu; ++k) {
            const pid_t pid = fork();
            if (pid == 0) {
                cpu_set_t set;
                CPU_ZERO(&set);
                CPU_SET(cpu, &set);
                sched_setaffinity(0, sizeof set, &set);
                alarm(lifetime_seconds);
                volatile unsigned long spin = 0;
                // The child never leaves this loop, so it cannot fork further children; volatile
                // keeps the additions from being optimized away.
                for (;;) spin = spin + 1;
            }
            if (pid > 0) pids_.push_back(pid);
        }
    }
}

BusyProcesses::~BusyProcesses() {
    for (const pid_t pid : pids_) kill(pid, SIGKILL);
    // Reaping leaves no zombies behind.
    for (const pid_t pid : pids_) waitpid(pid, nullptr, 0);
}

}  // namespace growth::stress
