/*
 * Starts a program in a process group of its own and follows it from one loop that collects its
 * output, notices its end and decides whether it hangs. run_watched builds the argument and
 * environment arrays before the fork, so that exec_child has little more than system calls left to
 * make in the child. The parent then alternates between draining the pipes, waitpid and
 * group_ticks, whose sum tells a working group from a sleeping one. Exit, idleness or the deadline
 * ends the loop; the group is then killed and the rest of its output is read without blocking.
 */
#include "tests/stress/watched_process.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace growth::stress {

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The environment of the child: the test's own with `env` set over it.
std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& env) {
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        // The "=" belongs to the comparison: a name OMP_NUM must not remove OMP_NUM_THREADS=4.
        for (const auto& [name, value] : env) replaced |= entry.rfind(name + "=", 0) == 0;
        if (!replaced) entries.push_back(entry);
    }
    for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
    return entries;
}

// The pointers borrow from `strings`, which must stay alive and unchanged until execve; the null
// at the end marks the end of the array for it.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// Processor time (user, system and reaped children's, in clock ticks) of every
// process of the group: a group whose threads all sleep on each other adds none.
long long group_ticks(pid_t group) {
    long long ticks = 0;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return 0;
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Entries of /proc that are not wholly a positive number, such as "self", are no
        // processes.
        if (pid <= 0 || *end != '\0') continue;
        std::ifstream in("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        // A process may end between the listing and this read; it then counts for nothing.
        if (!std::getline(in, line)) continue;
        // The program's name stands in parentheses and may itself hold spaces or ")", so fields
        // are counted from the last one: "12 (a) b) S 1 12" goes on at "S".
        const std::size_t name_end = line.rfind(')');
        if (name_end == std::string::npos) continue;
        std::istringstream fields(line.substr(name_end + 2));
        std::string state;
        long long ppid = 0, pgrp = 0, skip = 0, utime = 0, stime = 0, cutime = 0, cstime = 0;
        fields >> state >> ppid >> pgrp;
        // State, parent and group were fields 3 to 5; skipping 6 to 13 makes utime, field 14, the
        // next one read.
        for (int f = 6; f <= 13; ++f) fields >> skip;
        fields >> utime >> stime >> cutime >> cstime;
        if (fields && pgrp == group) ticks += utime + stime + cutime + cstime;
    }
    closedir(proc);
    return ticks;
}

[[noreturn]] void exec_child(const WatchedRun& run, int out, int err, char* const* argv, char* const* envp) {
    // Only async-signal-safe calls between fork and exec.
    setpgid(0, 0);
    if (!run.cpus.empty()) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (const int cpu : run.cpus) CPU_SET(cpu, &set);
        sched_setaffinity(0, sizeof set, &set);
    }
    // An ignored signal stays ignored across execve, so writing to a closed pipe fails with EPIPE
    // instead of killing the program.
    signal(SIGPIPE, SIG_IGN);
    if (run.file_size_limit >= 0) {
        // Likewise a write beyond the limit fails with EFBIG, which the program can report.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(run.file_size_limit), static_cast<rlim_t>(run.file_size_limit)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (run.address_space_limit >= 0) {
        const rlimit limit{static_cast<rlim_t>(run.address_space_limit), static_cast<rlim_t>(run.address_space_limit)};
        setrlimit(RLIMIT_AS, &limit);
    }
    if (chdir(run.directory.c_str()) != 0) _exit(127);
    const int null_in = open("/dev/null", O_RDONLY);
    if (null_in >= 0) dup2(null_in, STDIN_FILENO);
    // dup2 leaves close-on-exec off on the copies: these survive execve while the pipes' original
    // descriptors close.
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    execve(argv[0], argv, envp);
    // _exit, not exit: the child must not flush its copy of the parent's stdio buffers or run the
    // parent's exit handlers.
    _exit(127);
}

// Reads what is there on fd into text; false at its end.
bool drain(int fd, std::string& text) {
    char buffer[4096];
    // One read of at most 4096 bytes; what remains is picked up after the next poll.
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    // An interrupted read or an empty pipe is not the end; 0 bytes or any other error is.
    return n < 0 && (errno == EINTR || errno == EAGAIN);
}

}  // namespace

WatchedResult run_watched(const WatchedRun& run) {
    std::vector<std::string> args = run.argv;
    std::vector<std::string> env = child_environment(run.env);
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);

    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    // Close-on-exec matters when several threads call run_watched: a write end inherited by
    // another run's program would keep this pipe from reaching its end.
    if (pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    int child_out = -1;
    if (run.console == Console::full_device) {
        child_out = open("/dev/full", O_WRONLY | O_CLOEXEC);
    } else {
        if (pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        child_out = out_pipe[1];
    }
    if (child_out < 0) throw std::runtime_error("cannot open the child's standard output");

    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) exec_child(run, child_out, err_pipe[1], argv.data(), envp.data());
    setpgid(pid, pid);  // also here, so that the group exists before it is watched
    // The parent gives up its write ends, or the reads below would never see the end of the
    // output.
    close(child_out);
    close(err_pipe[1]);

    WatchedResult result;
    int out_fd = run.console == Console::full_device ? -1 : out_pipe[0];
    int err_fd = err_pipe[0];
    long long ticks = group_ticks(pid);
    Clock::time_point last_progress = Clock::now();
    int status = 0;
    bool reaped = false;
    while (!reaped) {
        pollfd fds[2];
        nfds_t count = 0;
        if (out_fd >= 0) fds[count++] = {out_fd, POLLIN, 0};
        if (err_fd >= 0) fds[count++] = {err_fd, POLLIN, 0};
        if (count > 0) {
            // The wait is bounded at 200 ms so that exit, idleness and deadline are checked even
            // while the program is silent.
            poll(fds, count, 200);
            for (nfds_t i = 0; i < count; ++i) {
                // A pipe whose writers are gone may report POLLHUP alone; the read must still
                // happen to find the end and close it.
                if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
                int& fd = fds[i].fd == out_fd ? out_fd : err_fd;
                std::string& text = fds[i].fd == out_fd ? result.stdout_text : result.stderr_text;
                if (!drain(fd, text)) {
                    close(fd);
                    fd = -1;
                }
            }
            if (run.console == Console::closed_early && out_fd >= 0 &&
                static_cast<std::size_t>(std::count(result.stdout_text.begin(), result.stdout_text.end(), '\n')) >=
                    run.close_after_lines) {
                // Lines are counted after a whole chunk has arrived, so stdout_text can hold more
                // than the limit: with 7 asked for and 9 received at once, all 9 stay.
                close(out_fd);
                out_fd = -1;
            }
        } else {
            // Both outputs are closed but the program still runs: a pause takes the place of poll.
            usleep(100000);
        }
        if (waitpid(pid, &status, WNOHANG) == pid) {
            reaped = true;
            break;
        }
        const long long now_ticks = group_ticks(pid);
        // Any change counts as progress, a smaller sum too, since a process that leaves the group
        // takes its ticks with it.
        if (now_ticks != ticks) {
            ticks = now_ticks;
            last_progress = Clock::now();
        }
        // With the default 4 s, a group whose ticks last changed at 10 s is killed soon after 14
        // s, long before the 60 s deadline.
        const bool idle = seconds_since(last_progress) > run.idle_seconds;
        const bool late = seconds_since(start) > run.deadline_seconds;
        if (idle || late) {
            result.hung = true;
            char why[96];
            std::snprintf(why, sizeof why, idle ? "used no processor time for %.0f s" : "still running after %.0f s",
                          idle ? run.idle_seconds : run.deadline_seconds);
            result.why_hung = why;
            // The negative number addresses the whole group; the waitpid after it collects the
            // killed leader and its status.
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            reaped = true;
        }
    }
    // Whatever the group's other processes still hold open is not waited for.
    kill(-pid, SIGKILL);
    for (int fd : {out_fd, err_fd}) {
        if (fd < 0) continue;
        // A process that moved to another group may still hold a write end; without O_NONBLOCK the
        // read could wait for it forever.
        const int flags = fcntl(fd, F_GETFL);
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        std::string& text = fd == out_fd ? result.stdout_text : result.stderr_text;
        char buffer[4096];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
        close(fd);
    }
    result.seconds = seconds_since(start);
    // Exit code 1 stays 1, while death by SIGKILL, signal 9, gives 137.
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace growth::stress
