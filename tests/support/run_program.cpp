#include "run_program.hpp"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/program_deadline.hpp"

namespace growth::testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "growth-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Restore write permission where a test removed it, then clean up.
    for (auto it = std::filesystem::recursive_directory_iterator(path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(path, ignored);
}

std::string program_path(const std::string& name) {
#ifdef PROGRAM_DIR
    return std::string(PROGRAM_DIR) + "/" + name;
#else
    return name;
#endif
}

namespace {

// An anonymous file in memory: it has no name on disk, so a test killed at
// any moment leaves no capture file behind.
int memory_file(const char* name) {
    const int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) throw std::runtime_error(std::string("memfd_create failed: ") + std::strerror(errno));
    return fd;
}

std::string read_memory_file(int fd) {
    std::string text;
    if (lseek(fd, 0, SEEK_SET) != 0) return text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

// In the child, before exec: a group of its own, so that the deadline ends
// whatever the program starts as well; and death with the test, which may be
// ended from outside (a ctest timeout, an interrupt) before it can kill it.
void start_child(const std::string& executable, const std::string& directory, const RunOptions& options, int out,
                 int err, pid_t test_pid) {
    setpgid(0, 0);
    if (chdir(directory.c_str()) != 0) _exit(127);
    if (options.stdout_to_dev_full) out = open("/dev/full", O_WRONLY);
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) _exit(127);
    const int null_in = open("/dev/null", O_RDONLY);
    if (null_in >= 0) dup2(null_in, STDIN_FILENO);
    if (options.file_size_limit >= 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{static_cast<rlim_t>(options.file_size_limit), static_cast<rlim_t>(options.file_size_limit)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.address_space_limit >= 0) {
        rlimit limit{static_cast<rlim_t>(options.address_space_limit),
                     static_cast<rlim_t>(options.address_space_limit)};
        setrlimit(RLIMIT_AS, &limit);
    }
    if (options.drop_root && geteuid() == 0) {
        constexpr uid_t nobody = 65534;
        if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(126);
    }
    // After the change of user, which clears the death signal.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != test_pid) _exit(125);
    for (const auto& [name, value] : options.env)
        if (setenv(name.c_str(), value.c_str(), 1) != 0) _exit(127);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const std::string& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(executable.c_str(), argv.data());
    _exit(127);
}

// Waits for the child until the deadline; then kills its process group.
// Returns whether the deadline passed.
bool wait_until_deadline(pid_t pid, int seconds, int& status) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return false;
        if (done < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);  // should the group not have been formed yet
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

}  // namespace

ProgramRun run_program(const std::string& executable, const std::string& directory, const RunOptions& options) {
    const int out = memory_file("program-stdout");
    const int err = memory_file("program-stderr");
    const pid_t test_pid = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(out);
        close(err);
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) start_child(executable, directory, options, out, err, test_pid);
    setpgid(pid, pid);  // also here, so the group exists whichever runs first

    int status = 0;
    ProgramRun run;
    const int deadline =
        options.timeout_seconds > 0 ? options.timeout_seconds : program_deadline_seconds(executable);
    run.timed_out = wait_until_deadline(pid, deadline, status);
    // Anything the program left running in its group ends with it.
    kill(-pid, SIGKILL);
    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (!options.stdout_to_dev_full) run.stdout_text = read_memory_file(out);
    run.stderr_text = read_memory_file(err);
    close(out);
    close(err);
    if (run.timed_out)
        ADD_FAILURE() << executable << " was still running after its deadline of " << deadline
                      << " s; it and its process group were killed";
    return run;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

Records split_records(const std::string& text) {
    Records records;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        if (lf == std::string::npos) {
            records.lines.push_back(text.substr(start));
            records.all_crlf = false;
            break;
        }
        std::size_t end = lf;
        if (end > start && text[end - 1] == '\r')
            --end;
        else
            records.all_crlf = false;
        records.lines.push_back(text.substr(start, end - start));
        start = lf + 1;
    }
    return records;
}

}  // namespace growth::testing
