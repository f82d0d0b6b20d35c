#!/usr/bin/env bash
# Solve the model with all four programs and compare them.
#
# Usage: tools/solve_all.sh [--serial] [--no-build] [--jobs N] [--bin DIR] [--results DIR]
#                           [--threads N] [--timeout SECONDS] [--config FILE]
#                           [--set KEY=VALUE ...] [PROGRAM ...]
#
# Builds the programs (CMake preset "parallel", or "release" with --serial),
# runs each in its own folder RESULTS/<program>/ (default RESULTS: ./results)
# so that their result files do not overwrite each other, streams their
# progress, keeps each console transcript as RESULTS/<program>/transcript.txt,
# and ends with the comparison table of tools/summarize.py (also written to
# RESULTS/summary.csv and RESULTS/summary.md).
#
#   --serial           single-threaded build (preset "release") instead of OpenMP
#   --no-build         run the programs as they are, build nothing
#   --jobs N           compile with N parallel jobs (default: every core)
#   --bin DIR          take the programs from DIR (implies --no-build)
#   --results DIR      the results folder (default: results)
#   --threads N        run each program on N OpenMP threads (default: every core;
#                      a build without OpenMP runs on one)
#   --timeout SECONDS  stop a program that runs longer and mark it failed
#   --config FILE      run every program with this TOML file of model keys
#   --set KEY=VALUE    override one key in every program (repeatable)
#   PROGRAM ...        run only these (default: vfi_nolabor egm_nolabor vfi_labor egm_labor)
#
# A program that accepts --summary (its --help lists it) also writes
# RESULTS/<program>/summary.json, from which the table takes its figures; the
# others are run as they are and their transcript is read instead.
#
# Installed beside the programs (cmake --install), it runs the installed
# programs and builds nothing.
#
# Exit status: 0 when every program ran to its end; 1 when one was missing or
# failed (each named with its reason on standard error); 2 on a usage error.

set -u

tools_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(dirname "$tools_dir")
default_programs=(vfi_nolabor egm_nolabor vfi_labor egm_labor)
result_files=(Tauchen.txt transition.txt grid_k.txt euler_errors.txt value.txt g_l.txt g_k.txt g_c.txt
              moments.txt irf.txt distribution.txt)

preset=parallel
build=yes
bin_dir=
results=results
timeout_seconds=
build_jobs=
threads=
programs=()
model_options=()  # --config and --set, passed to every program

usage() {
    sed -n '2,/^$/s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"
}

# count OPTION VALUE: VALUE as a whole number of at least 1, or exit 2.
count() {
    case $2 in
    ''|*[!0-9]*|0*) echo "solve_all: $1 needs a whole number of at least 1, not '$2'" >&2; exit 2 ;;
    esac
    echo "$2"
}

while [ $# -gt 0 ]; do
    case $1 in
    --serial) preset=release ;;
    --no-build) build=no ;;
    --jobs)
        [ $# -ge 2 ] || { echo "solve_all: --jobs needs a number of build jobs" >&2; exit 2; }
        build_jobs=$(count --jobs "$2") || exit 2; shift ;;
    --threads)
        [ $# -ge 2 ] || { echo "solve_all: --threads needs a number of threads" >&2; exit 2; }
        threads=$(count --threads "$2") || exit 2; shift ;;
    --bin)
        [ $# -ge 2 ] || { echo "solve_all: --bin needs a folder" >&2; exit 2; }
        bin_dir=$2; build=no; shift ;;
    --results)
        [ $# -ge 2 ] || { echo "solve_all: --results needs a folder" >&2; exit 2; }
        results=$2; shift ;;
    --timeout)
        [ $# -ge 2 ] || { echo "solve_all: --timeout needs seconds" >&2; exit 2; }
        case $2 in ''|*[!0-9]*) echo "solve_all: --timeout needs whole seconds, not '$2'" >&2; exit 2 ;; esac
        timeout_seconds=$2; shift ;;
    --config)
        [ $# -ge 2 ] || { echo "solve_all: --config needs a file" >&2; exit 2; }
        [ -f "$2" ] && [ -r "$2" ] || { echo "solve_all: --config: cannot read '$2'" >&2; exit 2; }
        # The programs run in folders of their own: the file is named absolutely.
        config_file=$2
        case $config_file in /*) ;; *) config_file=$PWD/$config_file ;; esac
        model_options+=(--config "$config_file"); shift ;;
    --set)
        [ $# -ge 2 ] || { echo "solve_all: --set needs KEY=VALUE" >&2; exit 2; }
        case $2 in [!=]*=*) ;; *) echo "solve_all: --set needs KEY=VALUE, not '$2'" >&2; exit 2 ;; esac
        model_options+=(--set "$2"); shift ;;
    -h|--help) usage; exit 0 ;;
    -*) echo "solve_all: unknown option '$1' (see --help)" >&2; exit 2 ;;
    *) programs+=("$1") ;;
    esac
    shift
done
[ ${#programs[@]} -gt 0 ] || programs=("${default_programs[@]}")

# From a source tree the programs come from the preset's build folder; an
# installed copy of this script sits beside the installed programs.
in_source_tree=no
[ -f "$source_dir/CMakePresets.json" ] && [ -d "$source_dir/apps" ] && in_source_tree=yes
if [ -z "$bin_dir" ]; then
    if [ $in_source_tree = yes ]; then
        bin_dir=$source_dir/build/$preset/apps
    else
        bin_dir=$tools_dir
        build=no
    fi
fi

if [ -x /usr/bin/python3 ]; then python=/usr/bin/python3; else python=python3; fi

mkdir -p "$results" || exit 1
results=$(cd "$results" && pwd)
bin_dir=$(cd "$bin_dir" 2>/dev/null && pwd || echo "$bin_dir")

declare -A build_failure=()
if [ $build = yes ]; then
    # A fresh machine lacks the libraries: install them, or say how.
    bash "$tools_dir/requirements.sh" solve || exit $?
    echo "=== building (preset $preset)"
    if ! (cd "$source_dir" && cmake --preset "$preset"); then
        for p in "${programs[@]}"; do build_failure[$p]="cmake could not configure preset $preset"; done
    else
        jobs=${build_jobs:-$(nproc 2>/dev/null || echo 2)}
        for p in "${programs[@]}"; do
            if [ ! -f "$source_dir/apps/$p/main.cpp" ]; then
                continue  # not in this source tree yet; reported as missing below
            fi
            if ! (cd "$source_dir" && cmake --build --preset "$preset" --parallel "$jobs" --target "$p"); then
                build_failure[$p]="the build failed (see the compiler messages above)"
            fi
        done
    fi
fi

is_executable() {
    [ -f "$1" ] && [ -x "$1" ]
}

signal_name() {
    local name
    name=$(kill -l "$1" 2>/dev/null) && echo "SIG$name" || echo "signal $1"
}

write_status() {  # folder program status exit_status reason
    {
        echo "program=$2"
        echo "status=$3"
        echo "exit_status=$4"
        echo "reason=$5"
        echo "executable=$exe"
        echo "preset=$([ $build = yes ] && echo "$preset" || echo none)"
        echo "finished=$(date -u +%Y-%m-%dT%H:%M:%SZ)"
    } > "$1/run_status.txt"
}

# A program's --help, from which the options it accepts (--summary,
# --threads) are read. Today's programs refuse unknown options, and a
# stand-in may ignore them and run, so the question is asked in a scratch
# folder, without input and with a time limit.
program_help() {
    local scratch limit=10
    if [ -n "$timeout_seconds" ] && [ "$timeout_seconds" -gt 0 ] && [ "$timeout_seconds" -lt $limit ]; then
        limit=$timeout_seconds
    fi
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/solve_all.XXXXXX") || return 1
    (cd "$scratch" && timeout "$limit" "$1" --help 2>/dev/null < /dev/null)
    rm -rf "$scratch"
}

# A build without OpenMP has no --threads; the variable reaches every program.
[ -n "$threads" ] && export OMP_NUM_THREADS=$threads

failures=()
for p in "${programs[@]}"; do
    dir=$results/$p
    mkdir -p "$dir" || exit 1
    # A failed run must not leave an earlier run's files looking current.
    for f in "${result_files[@]}" solution.h5 summary.json transcript.txt stderr.txt run_status.txt; do
        rm -f "$dir/$f"
    done
    rm -rf "$dir/figures"

    exe=$bin_dir/$p
    # A build folder may keep each program in a folder of its own.
    is_executable "$exe" || ! is_executable "$bin_dir/$p/$p" || exe=$bin_dir/$p/$p
    if [ -n "${build_failure[$p]:-}" ]; then
        reason=${build_failure[$p]}
        echo "=== $p failed: $reason" >&2
        write_status "$dir" "$p" failed "" "$reason"
        failures+=("$p failed: $reason")
        continue
    fi
    if ! is_executable "$exe"; then
        if [ $in_source_tree = yes ] && [ $build = yes ] && [ ! -f "$source_dir/apps/$p/main.cpp" ]; then
            reason="not built: apps/$p/main.cpp does not exist"
        else
            reason="no executable $exe"
        fi
        echo "=== $p missing: $reason" >&2
        write_status "$dir" "$p" missing "" "$reason"
        failures+=("$p missing: $reason")
        continue
    fi

    echo "=== $p (in $dir)"
    run=("$exe" "${model_options[@]}")
    help_text=$(program_help "$exe")
    case $help_text in *--summary*) run+=(--summary summary.json) ;; esac
    case $help_text in *--threads*) [ -n "$threads" ] && run+=(--threads "$threads") ;; esac
    [ -n "$timeout_seconds" ] && run=(timeout "$timeout_seconds" "${run[@]}")
    (cd "$dir" && exec "${run[@]}") 2> "$dir/stderr.txt" < /dev/null | tee "$dir/transcript.txt"
    status=${PIPESTATUS[0]}
    if [ -s "$dir/stderr.txt" ]; then
        cat "$dir/stderr.txt" >&2
    else
        rm -f "$dir/stderr.txt"
    fi

    if [ "$status" -eq 0 ] && grep -q '^ End of the program' "$dir/transcript.txt"; then
        write_status "$dir" "$p" ok 0 ""
        continue
    fi
    if [ "$status" -eq 0 ]; then
        reason="exit status 0, but the transcript ends before 'End of the program'"
    elif [ -n "$timeout_seconds" ] && [ "$status" -eq 124 ]; then
        reason="stopped after the time limit of $timeout_seconds s"
    elif [ "$status" -gt 128 ]; then
        reason="killed by $(signal_name $((status - 128)))"
    else
        reason="exit status $status"
    fi
    if [ -s "$dir/stderr.txt" ]; then
        reason="$reason: $(tail -n 1 "$dir/stderr.txt" | tr -d '\r')"
    fi
    echo "=== $p failed: $reason" >&2
    write_status "$dir" "$p" failed "$status" "$reason"
    failures+=("$p failed: $reason")
done

echo
echo "=== summary"
"$python" "$tools_dir/summarize.py" --quiet "$results" "${programs[@]}"
summary_status=$?

if [ ${#failures[@]} -gt 0 ] || [ $summary_status -ne 0 ]; then
    for f in "${failures[@]}"; do echo "solve_all: $f" >&2; done
    if [ ${#failures[@]} -eq 0 ]; then
        echo "solve_all: the summary marks a program as not ok (see its status above)" >&2
    fi
    exit 1
fi
exit 0
