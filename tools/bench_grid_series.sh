#!/usr/bin/env bash
# How the cost and the memory of the four programs grow with the capital grid:
# each program at each grid size of a series, on one thread and on all cores.
#
# Usage: tools/bench_grid_series.sh [--nk LIST] [--threads LIST] [--release] [--repeats N]
#                                   [--max-memory-mb MB] [--timeout SECONDS]
#                                   [--set KEY=VALUE] [--out DIR] [--no-figure]
#                                   [--no-build] [--build-root DIR] [PROGRAM ...]
#
# Builds the OpenMP programs (CMake preset "parallel", and "release" with
# --release) in DIR/<preset> (default DIR: build). Runs every program REPEATS
# times at each grid size, smallest first, with `--set nk=N --set seed=1` and
# each thread count (`--threads T`), in a fresh temporary folder, and records
# (medians of the repeats; the largest peak)
#   - wall and CPU (user + system) seconds of the whole run and its peak
#     resident memory (GNU time);
#   - the solve seconds and the loop iterations from the program's run summary
#     (--summary): sweeps (vfi_nolabor, vfi_labor), endogenous-grid iterations
#     (egm_nolabor), and for egm_labor the fixed-labor iterations plus the
#     iterations of every endogenous-grid stage plus its Bellman steps;
#   - the solve seconds per point-iteration: solve / (nk x iterations);
#   - the speed-up of every thread count over one thread (solve seconds; the
#     one-thread run of the parallel build, or of the release build without it);
#   - whether the result files of each size are the same, by checksum, in every
#     build, thread count and repeat.
# It prints the table and writes into DIR (default grid_series): grid_series.md
# (the table), grid_series.csv, grid_series.json (with the machine and the
# settings), grid_series.png (cost per point-iteration, total seconds and peak
# memory against nk, log-log; needs Debian's python3-matplotlib) and runs/<run>/
# with each run's transcript, error output and summary.json.
#
#   --nk LIST            grid sizes, comma separated (default 500,1000,2000,4000,10000)
#   --threads LIST       thread counts of the parallel build (default: 1 and the
#                        number of cores)
#   --release            also the single-threaded release build, at each size
#   --repeats N          runs of each program, size and thread count (default 1)
#   --max-memory-mb MB   memory limit of one run (default 4096; 0: none). A run
#                        whose peak, extrapolated from the two largest smaller
#                        sizes of the program, would exceed it is skipped; a run
#                        that reaches it is stopped ("over-limit") and the
#                        program's larger sizes are skipped
#   --timeout SECONDS    stop a run that takes longer (default 3600; 0: none);
#                        larger sizes of that program and thread count are skipped
#   --set KEY=VALUE      a model key for every run (repeatable), e.g. --set nz=21
#   --out DIR            where the table, the figure and the transcripts go
#   --no-figure          no figure
#   --no-build           run what is built, build nothing
#   --build-root DIR     the folder holding the release and parallel builds
#                        (default: build under the source tree)
#   PROGRAM ...          only these (default: egm_nolabor vfi_nolabor egm_labor vfi_labor)
#
# Runs one at a time; the machine should be otherwise idle for figures that
# compare, or the repeats many. Exit status: 0 when every run that started
# ended normally (or was stopped at the memory limit) and the files of each
# size agree; 1 when a run failed or timed out, or files differ; 2 on a usage
# error.

set -u

tools_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(dirname "$tools_dir")
default_programs=(egm_nolabor vfi_nolabor egm_labor vfi_labor)
result_files=(Tauchen.txt transition.txt grid_k.txt euler_errors.txt value.txt g_l.txt g_k.txt g_c.txt)

bench_name=bench_grid_series
# shellcheck source=tools/bench_support.sh
source "$tools_dir/bench_support.sh"

nk_list=500,1000,2000,4000,10000
threads_list=
release=no
repeats=1
max_memory_mb=4096
timeout_s=3600
model_keys=()
out_dir=grid_series
figure=yes
build=yes
build_root=$source_dir/build
programs=()

limit_value() {  # option value: a whole number, 0 for none
    case $2 in '' | *[!0-9]*) fail_usage "$1 needs a whole number (0: none), not '$2'" ;; esac
}

while [ $# -gt 0 ]; do
    case $1 in
    --nk | --threads | --repeats | --max-memory-mb | --timeout | --set | --out | --build-root)
        [ $# -ge 2 ] || fail_usage "$1 needs a value"
        case $1 in
        --nk) number_list "$1" "$2"; nk_list=$2 ;;
        --threads) thread_list "$1" "$2"; threads_list=$2 ;;
        --repeats) whole_number "$1" "$2"; repeats=$2 ;;
        --max-memory-mb) limit_value "$1" "$2"; max_memory_mb=$2 ;;
        --timeout) limit_value "$1" "$2"; timeout_s=$2 ;;
        --set)
            case $2 in
            nk=* | seed=*) fail_usage "--set $2: the series sets nk and seed itself" ;;
            ?*=*) model_keys+=(--set "$2") ;;
            *) fail_usage "--set needs KEY=VALUE, not '$2'" ;;
            esac ;;
        --out) out_dir=$2 ;;
        --build-root) build_root=$2 ;;
        esac
        shift ;;
    --release) release=yes ;;
    --no-figure) figure=no ;;
    --no-build) build=no ;;
    *) other_argument "$1" ;;
    esac
    shift
done
settle_programs_and_threads
IFS=, read -r -a sizes <<< "$nk_list"
mapfile -t sizes < <(printf '%s\n' "${sizes[@]}" | sort -nu)

if [ -x /usr/bin/python3 ]; then python=/usr/bin/python3; else python=python3; fi
mkdir -p "$build_root" "$out_dir" || exit 1
build_root=$(cd "$build_root" && pwd)
out_dir=$(cd "$out_dir" && pwd)

presets=(parallel)
[ $release = yes ] && presets=(release parallel)

# --- build --------------------------------------------------------------------
declare -A build_failed=()
if [ $build = yes ]; then
    jobs=$((cores < 8 ? cores : 8))
    for preset in "${presets[@]}"; do
        build_preset "$preset" "$jobs" "${programs[@]}" || build_failed[$preset]=1
    done
fi

# --- one watched run ------------------------------------------------------------
# A wait without a child process: read from a pipe no one writes to.
exec {pause_fd}<> <(:)
pause() { read -r -t "$1" -u "$pause_fd" _; }

# The processes below PID, deepest first, in the global array below_pids.
find_below() {  # pid
    below_pids=()
    local pid=$1 kids
    while [ -r "/proc/$pid/task/$pid/children" ]; do
        read -r -a kids < "/proc/$pid/task/$pid/children" || true
        [ ${#kids[@]} -gt 0 ] || break
        pid=${kids[0]}
        below_pids=("$pid" "${below_pids[@]}")
    done
}

# The peak resident memory so far of PID in KiB, in the global hwm_kb (0 when gone).
read_hwm() {  # pid
    hwm_kb=0
    local key value _
    while read -r key value _; do
        [ "$key" = VmHWM: ] && { hwm_kb=$value; return; }
    done < "/proc/$1/status" 2> /dev/null
}

# Stops what runs below the watcher's child: TERM to the program (it removes
# its temporary files and exits; GNU time above it then writes its figures),
# then KILL to all of them after 10 s. Only processes this script started are
# signalled.
stop_below() {  # pid
    local _
    find_below "$1"
    [ ${#below_pids[@]} -gt 0 ] && kill -TERM "${below_pids[0]}" 2> /dev/null
    for _ in $(seq 100); do
        find_below "$1"
        [ ${#below_pids[@]} -eq 0 ] && return
        pause 0.1
    done
    kill -KILL "${below_pids[@]}" 2> /dev/null
}

if [ "$max_memory_mb" -gt 0 ] && [ ! -r "/proc/$$/task/$$/children" ]; then
    echo "$bench_name: this system has no /proc/PID/task/PID/children: runs are not stopped at the memory" \
        "limit, only skipped when their estimate exceeds it" >&2
fi

current_runner=
trap '[ -n "$current_runner" ] && stop_below "$current_runner"; exit 130' INT TERM HUP

# Runs COMMAND in DIR under timed_run, its output into DIR/console.txt and
# DIR/stderr.txt, watching its peak memory (VmHWM) and its time every 0.1 s.
# Sets run_status (the command's exit status) and run_verdict ("" when it ran
# out by itself, "over-limit <MB>" or "timeout").
watched_run() {  # dir time_file limit_kb timeout_s command...
    local dir=$1 time_file=$2 limit_kb=$3 limit_s=$4
    shift 4
    rm -f "$dir.status" "$time_file"
    (cd "$dir" && timed_run "$time_file" "$@" > console.txt 2> stderr.txt < /dev/null; echo $? > "$dir.status") &
    current_runner=$!
    local start_us=${EPOCHREALTIME/./} peak_kb=0
    run_verdict=
    while [ ! -s "$dir.status" ]; do
        pause 0.1
        if [ "$limit_kb" -gt 0 ]; then
            find_below "$current_runner"
            if [ ${#below_pids[@]} -gt 0 ]; then
                read_hwm "${below_pids[0]}"
                [ "$hwm_kb" -gt "$peak_kb" ] && peak_kb=$hwm_kb
            fi
            if [ "$peak_kb" -gt "$limit_kb" ]; then
                run_verdict="over-limit $((peak_kb / 1024))"
                stop_below "$current_runner"
                break
            fi
        fi
        if [ "$limit_s" -gt 0 ] && [ $((${EPOCHREALTIME/./} - start_us)) -ge $((limit_s * 1000000)) ]; then
            run_verdict=timeout
            stop_below "$current_runner"
            break
        fi
    done
    wait "$current_runner"
    current_runner=
    run_status=$(cat "$dir.status" 2> /dev/null)
    [ -n "$run_status" ] || run_status=1
}

checksums() {  # dir: "name:sha256 ..." of the result files there
    (cd "$1" && for f in "${result_files[@]}"; do [ -f "$f" ] && sha256sum "$f"; done) |
        awk '{ printf "%s%s:%s", (NR > 1 ? " " : ""), $2, $1 }'
}

# --- the runs -------------------------------------------------------------------
scratch=$(mktemp -d "${TMPDIR:-/tmp}/bench_grid_series.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
raw=$out_dir/runs.tsv
rm -rf "$out_dir/runs"
mkdir -p "$out_dir/runs"
printf 'program\tnk\tbuild\tthreads\tstatus\tdetail\twall_s\tuser_s\tsystem_s\tpeak_kb\tchecksums\trun\n' > "$raw"

record() {  # program nk build threads status detail [wall user system peak_kb checksums run]
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" "$5" "${6//$'\t'/ }" \
        "${7:-}" "${8:-}" "${9:-}" "${10:-}" "${11:-}" "${12:-}" >> "$raw"
}

configs=()
[ $release = yes ] && configs+=("release 1")
for t in "${thread_counts[@]}"; do configs+=("parallel $t"); done
limit_kb=$((max_memory_mb * 1024))

# One run of a series, recorded; returns 1 when it did not complete (then its
# repeats are not run).
run_once() {  # program nk preset threads executable name
    local p=$1 nk=$2 preset=$3 threads=$4 exe=$5 name=$6 decision run_dir thread_option kept
    local wall user system rss status detail sums
    if [ -n "${build_failed[$preset]:-}" ] || [ ! -x "$exe" ]; then
        record "$p" "$nk" "$preset" "$threads" failed "no executable $exe (preset $preset did not build)"
        echo "$name: failed, no executable $exe"
        return 1
    fi
    decision=$("$python" "$tools_dir/grid_series.py" decide "$raw" "$p" "$nk" "$preset" "$threads" "$max_memory_mb")
    if [ "$decision" != run ]; then
        record "$p" "$nk" "$preset" "$threads" skipped "${decision#skip }"
        echo "$name: skipped, ${decision#skip }"
        return 1
    fi
    run_dir=$scratch/run
    rm -rf "$run_dir" && mkdir -p "$run_dir"
    thread_option=()
    [ "$preset" = parallel ] && thread_option=(--threads "$threads")
    echo -n "$name: "
    watched_run "$run_dir" "$scratch/time.txt" "$limit_kb" "$timeout_s" \
        "$exe" --set "nk=$nk" --set seed=1 "${model_keys[@]}" "${thread_option[@]}" --summary summary.json
    kept=$out_dir/runs/$name
    mkdir -p "$kept"
    cp "$run_dir/console.txt" "$run_dir/stderr.txt" "$kept/" 2> /dev/null
    [ -f "$run_dir/summary.json" ] && cp "$run_dir/summary.json" "$kept/"
    read -r wall user system rss < "$scratch/time.txt" 2> /dev/null || wall='' user='' system='' rss=''
    case $run_verdict in
    over-limit*)
        status=over-limit detail="stopped at ${run_verdict#over-limit } MB > limit $max_memory_mb MB" ;;
    timeout)
        status=timeout detail="stopped after $timeout_s s" ;;
    *)
        if [ "$run_status" -eq 0 ]; then
            status=ok detail=
        else
            status=failed detail="exit status $run_status: $(tail -n 1 "$run_dir/stderr.txt" 2> /dev/null)"
        fi ;;
    esac
    sums=
    [ $status = ok ] && sums=$(checksums "$run_dir")
    record "$p" "$nk" "$preset" "$threads" "$status" "$detail" "$wall" "$user" "$system" "$rss" "$sums" "$name"
    echo "$status${detail:+, $detail}${wall:+ ($wall s, $((${rss:-0} / 1024)) MB)}"
    rm -rf "$run_dir"
    [ $status = ok ]
}

{
    machine_report
    echo "timer:     $timer; $repeats run(s) each, watched every 0.1 s"
    command=(tools/bench_grid_series.sh --nk "$nk_list" --threads "$threads_list")
    [ $release = yes ] && command+=(--release)
    [ "$repeats" -gt 1 ] && command+=(--repeats "$repeats")
    command+=(--max-memory-mb "$max_memory_mb" --timeout "$timeout_s" "${model_keys[@]}" "${programs[@]}")
    echo "command:   ${command[*]}"
    echo "builds:    ${presets[*]} in $build_root"
    echo "limits:    memory $([ "$max_memory_mb" -gt 0 ] && echo "$max_memory_mb MB" || echo none), time $([ "$timeout_s" -gt 0 ] && echo "$timeout_s s" || echo none) per run"
} > "$out_dir/settings.txt"
echo
echo "=== machine and settings"
cat "$out_dir/settings.txt"
echo
echo "=== runs"
for p in "${programs[@]}"; do
    for nk in "${sizes[@]}"; do
        for config in "${configs[@]}"; do
            read -r preset threads <<< "$config"
            exe=$(program_path "$preset" "$p")
            for r in $(seq "$repeats"); do
                name=${p}_nk${nk}_${preset}_t${threads}_r${r}
                run_once "$p" "$nk" "$preset" "$threads" "$exe" "$name" || break
            done
        done
    done
done

echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg 2> /dev/null) (1, 5, 15 min)" >> "$out_dir/settings.txt"
echo
echo "=== the series (ns / point-iteration = solve seconds / (nk x iterations); speed-up of the solve over one thread)"
"$python" "$tools_dir/grid_series.py" report "$raw" "$out_dir"
status=$?
[ $status -le 1 ] || status=1
tail -n 1 "$out_dir/settings.txt"
if [ $figure = yes ]; then
    if "$python" "$tools_dir/grid_series_figure.py" "$out_dir/grid_series.csv" "$out_dir/grid_series.png"; then
        echo "figure: $out_dir/grid_series.png"
    else
        echo "no figure (see the message above)" >&2
    fi
fi
echo "table: $out_dir/grid_series.md, $out_dir/grid_series.csv, $out_dir/grid_series.json"
exit $status
