# shellcheck shell=bash
# What the benchmark scripts (bench_programs.sh, bench_grid_series.sh,
# bench_calibrations.sh) share:
# the checks of their option values, the build of a preset, where a build keeps
# a program, the timing of one run and the description of the machine.
#
# Sourced, not run. The caller sets bench_name (its name in messages),
# source_dir (the source tree) and build_root (the folder of the builds).
# shellcheck disable=SC2154,SC2034

usage() {  # the calling script's header comment, its help text
    sed -n '2,/^$/s/^# \{0,1\}//p' "${BASH_SOURCE[-1]}"
}

fail_usage() {
    echo "$bench_name: $1" >&2
    exit 2
}

whole_number() {  # option value
    case $2 in '' | *[!0-9]* | 0) fail_usage "$1 needs a whole number of at least 1, not '$2'" ;; esac
}

number_list() {  # option value
    case $2 in '' | ,* | *, | *,,* | *[!0-9,]*) fail_usage "$1 needs whole numbers separated by commas, not '$2'" ;; esac
}

thread_list() {  # option value
    number_list "$1" "$2"
    local count counts
    IFS=, read -r -a counts <<< "$2"
    for count in "${counts[@]}"; do
        [ $((10#$count)) -ge 1 ] || fail_usage "$1 needs thread counts of at least 1, not '$2'"
    done
}

# An argument that is none of the caller's options: --help, an unknown option,
# or a program, which is added to the caller's programs (one of its
# default_programs).
other_argument() {  # argument
    case $1 in
    -h | --help) usage; exit 0 ;;
    -*) fail_usage "unknown option '$1' (see --help)" ;;
    esac
    case " ${default_programs[*]} " in
    *" $1 "*) programs+=("$1") ;;
    *) fail_usage "unknown program '$1' (one of: ${default_programs[*]})" ;;
    esac
}

# After the options: every program when none was named, the number of cores,
# and the thread counts (1 and the number of cores unless asked).
settle_programs_and_threads() {
    [ ${#programs[@]} -gt 0 ] || programs=("${default_programs[@]}")
    cores=$(nproc 2>/dev/null || echo 1)
    if [ -z "$threads_list" ]; then
        threads_list=1
        [ "$cores" -gt 1 ] && threads_list="1,$cores"
    fi
    IFS=, read -r -a thread_counts <<< "$threads_list"
}

# Configures PRESET in $build_root/PRESET and builds TARGETs with JOBS jobs; the
# logs go beside the build. Returns 1, after showing the log's end, on failure.
build_preset() {  # preset jobs target...
    local preset=$1 jobs=$2 dir=$build_root/$1
    shift 2
    echo "=== building $* (preset $preset in $dir)"
    if ! (cd "$source_dir" && cmake --preset "$preset" -B "$dir" > "$build_root/$preset.configure.log" 2>&1); then
        cat "$build_root/$preset.configure.log" >&2
        return 1
    fi
    if ! cmake --build "$dir" --parallel "$jobs" --target "$@" > "$build_root/$preset.build.log" 2>&1; then
        tail -n 40 "$build_root/$preset.build.log" >&2
        return 1
    fi
}

program_path() {  # preset program
    local dir=$build_root/$1/apps
    if [ -x "$dir/$2" ]; then echo "$dir/$2"; else echo "$dir/$2/$2"; fi
}

# precise_run FILE COMMAND...: writes "wall user system max_rss_kb" to FILE, the
# seconds to the microsecond (python3's monotonic clock and getrusage), and
# returns the command's exit status; for runs whose differences are the figure.
precise_run() {
    python3 -c '
import os, subprocess, sys, time
start = time.monotonic()
try:
    child = subprocess.Popen(sys.argv[2:])
except OSError as e:
    print(f"{sys.argv[2]}: {e.strerror}", file=sys.stderr)
    sys.exit(127)
# The child'"'"'s own figures: getrusage(RUSAGE_CHILDREN) would also count what a
# launcher (a version manager'"'"'s python3) ran before it became this process.
_, status, usage = os.wait4(child.pid, 0)
wall = time.monotonic() - start
with open(sys.argv[1], "w") as f:
    f.write(f"{wall:.6f} {usage.ru_utime:.6f} {usage.ru_stime:.6f} {usage.ru_maxrss}\n")
sys.exit(os.waitstatus_to_exitcode(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status))
' "$@"
}

# timed_run FILE COMMAND...: writes "wall user system max_rss_kb" to FILE and
# returns the command's exit status; the command runs in the current folder.
if [ -x /usr/bin/time ]; then
    timed_run() {
        local out=$1
        shift
        /usr/bin/time -o "$out" -f '%e %U %S %M' "$@"
        local status=$?
        # GNU time writes a first line of its own when the program failed.
        tail -n 1 "$out" > "$out.last" && mv "$out.last" "$out"
        return $status
    }
    timer="/usr/bin/time"
else
    timed_run() { precise_run "$@"; }
    timer="python3 (getrusage)"
fi

# The source tree the builds under $build_root were configured from (a build
# root of another worktree measures that tree's programs); this tree if none
# says.
measured_tree() {
    local cache home
    for cache in "$build_root"/*/CMakeCache.txt; do
        [ -f "$cache" ] || continue
        home=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$cache" | head -n 1)
        if [ -n "$home" ] && [ -d "$home" ]; then
            (cd "$home" && pwd)
            return
        fi
    done
    echo "$source_dir"
}

# "key: value" lines: when, on what, from which tree, how busy.
machine_report() {
    local cores
    cores=$(nproc 2>/dev/null || echo 1)
    echo "date:      $(date -u +%Y-%m-%dT%H:%M:%SZ)"
    echo "cpu:       $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null), $cores cores"
    echo "memory:    $(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo 2>/dev/null)"
    echo "system:    $(uname -sr)"
    echo "compiler:  $(c++ --version 2>/dev/null | head -n 1)"
    local tree
    tree=$(measured_tree)
    echo "commit:    $(cd "$tree" && git rev-parse --short HEAD 2>/dev/null)$(cd "$tree" && git diff --quiet HEAD 2>/dev/null || echo ' (with uncommitted changes)')$([ "$tree" = "$source_dir" ] || echo " (of $tree, the tree the measured builds were configured from)")"
    echo "load:      $(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null) (1, 5, 15 min)"
}
