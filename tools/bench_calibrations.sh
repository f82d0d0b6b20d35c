#!/usr/bin/env bash
# The cost per iteration of other calibrations against the default's, at the
# same grid, single threaded.
#
# Usage: tools/bench_calibrations.sh [--nk N] [--nz N] [--repeats N]
#                                    [--split PROGRAM=N] [--calibration KEY=VALUE[,KEY=VALUE...]]
#                                    [--out FILE] [--no-build] [--build-root DIR] [PROGRAM ...]
#
# Builds the release programs (CMake preset "release") in DIR/release (default
# DIR: build). For every program and calibration it runs the program with the
# calibration and with the default, each capped at N and at 2N iterations
# (`--set max_iterations=...`: the loop stops with exit status 3 and writes no
# tables), and takes (time at 2N - time at N) / N: the cost of iterations
# N+1..2N, without the set-up, the accuracy summary and the number of
# iterations to convergence. Each round runs the four one after the other (the
# calibration first in odd rounds, the default first in even ones); the ratio
# of the two costs is taken round by round. It prints a table of the median
# seconds per iteration (CPU: user + system), the median ratio and its range in
# CPU and in wall seconds, the limit (10 %; 25 % where tau is not 2) and the
# verdict. A calibration whose run or whose default's run converges before 2N,
# or stops in another loop, is measured at half the split, down to 5.
# egm_labor's cap applies to each of its loops: a split below the fixed-labor
# stage's iterations (about 1250 at the default) measures that stage.
#
#   --nk N               capital grid points (default 1000)
#   --nz N               productivity states (default 41)
#   --repeats N          rounds (default 3)
#   --split PROGRAM=N    N for PROGRAM (repeatable; default vfi_nolabor=80,
#                        vfi_labor=80, egm_nolabor=400, egm_labor=500)
#   --calibration KEYS   a calibration, KEY=VALUE[,KEY=VALUE...] (repeatable;
#                        default: beta=0.95 beta=0.99 alpha=0.3 delta=0.1
#                        rho=0.9,sigma=0.02 theta=0.5 grid_coverage=0.5
#                        tau=1.5 tau=1 tau=3). One that only sets theta is
#                        skipped for the programs without labor.
#   --out FILE           also write every run (tab separated) to FILE
#   --no-build           run what is built, build nothing
#   --build-root DIR     the folder holding the release build (default: build
#                        under the source tree)
#   PROGRAM ...          only these (default: egm_nolabor vfi_nolabor egm_labor vfi_labor)
#
# Times come from python3 (monotonic clock, getrusage), to the microsecond.
# The machine should be otherwise idle, or the rounds many. Exit status: 0
# when every calibration was measured; 1 when a run failed or a calibration
# could not be measured; 2 on a usage error.

set -u

tools_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(dirname "$tools_dir")
default_programs=(egm_nolabor vfi_nolabor egm_labor vfi_labor)
declare -A split=([vfi_nolabor]=80 [vfi_labor]=80 [egm_nolabor]=400 [egm_labor]=500)
smallest_split=5

nk=1000
nz=41
repeats=3
calibrations=()
out_file=
build=yes
build_root=$source_dir/build
programs=()

bench_name=bench_calibrations
# shellcheck source=tools/bench_support.sh
source "$tools_dir/bench_support.sh"

calibration_value() {  # option value
    local item items
    case $2 in '' | ,* | *, | *,,*) fail_usage "$1 needs KEY=VALUE[,KEY=VALUE...], not '$2'" ;; esac
    IFS=, read -r -a items <<< "$2"
    for item in "${items[@]}"; do
        case $item in
        [a-z]*=?*) ;;
        *) fail_usage "$1 needs KEY=VALUE[,KEY=VALUE...], not '$2'" ;;
        esac
        case ${item%%=*} in
        nk | nz | seed | max_iterations) fail_usage "$1: the script sets ${item%%=*} itself" ;;
        esac
    done
}

while [ $# -gt 0 ]; do
    case $1 in
    --nk | --nz | --repeats | --split | --calibration | --out | --build-root)
        [ $# -ge 2 ] || fail_usage "$1 needs a value"
        case $1 in
        --nk) whole_number "$1" "$2"; nk=$2 ;;
        --nz) whole_number "$1" "$2"; nz=$2 ;;
        --repeats) whole_number "$1" "$2"; repeats=$2 ;;
        --split)
            case ${2%%=*} in
            vfi_nolabor | vfi_labor | egm_nolabor | egm_labor) ;;
            *) fail_usage "--split needs PROGRAM=N with one of: ${default_programs[*]}, not '$2'" ;;
            esac
            [ "${2#*=}" != "$2" ] || fail_usage "--split needs PROGRAM=N, not '$2'"
            whole_number "$1" "${2#*=}"
            [ $((10#${2#*=})) -ge $smallest_split ] || fail_usage "--split needs N of at least $smallest_split, not '$2'"
            split[${2%%=*}]=$((10#${2#*=})) ;;
        --calibration) calibration_value "$1" "$2"; calibrations+=("$2") ;;
        --out) out_file=$2 ;;
        --build-root) build_root=$2 ;;
        esac
        shift ;;
    --no-build) build=no ;;
    *) other_argument "$1" ;;
    esac
    shift
done
[ ${#programs[@]} -gt 0 ] || programs=("${default_programs[@]}")
[ ${#calibrations[@]} -gt 0 ] || calibrations=(beta=0.95 beta=0.99 alpha=0.3 delta=0.1 "rho=0.9,sigma=0.02" theta=0.5
                                                grid_coverage=0.5 tau=1.5 tau=1 tau=3)
mkdir -p "$build_root" || exit 1
build_root=$(cd "$build_root" && pwd)

if [ $build = yes ]; then
    build_preset release "$(nproc 2>/dev/null || echo 1)" "${programs[@]}" || exit 1
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/bench_calibrations.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
runs=$scratch/runs.tsv
printf 'program\tcalibration\tsplit\tround\trole\titerations\tstatus\tloop\twall\tcpu\n' > "$runs"

# The --set options of a calibration (none for the default).
calibration_options() {  # calibration
    local item items
    [ "$1" = default ] && return
    IFS=, read -r -a items <<< "$1"
    for item in "${items[@]}"; do printf -- '--set\n%s\n' "$item"; done
}

# Runs PROGRAM with CALIBRATION capped at ITERATIONS and sets run_status
# (capped: stopped at the cap; converged: ended before it; failed), run_loop
# (the loop the cap stopped), run_wall and run_cpu.
capped_run() {  # program calibration iterations
    local exe options status user system
    exe=$(program_path release "$1")
    mapfile -t options < <(calibration_options "$2")
    rm -rf "$scratch/run" && mkdir -p "$scratch/run"
    precise_run "$scratch/time.txt" "$exe" --set "nk=$nk" --set "nz=$nz" --set seed=1 --set "max_iterations=$3" \
        "${options[@]}" --output-dir "$scratch/run" > "$scratch/console.txt" 2> "$scratch/stderr.txt" < /dev/null
    status=$?
    read -r run_wall user system _ < "$scratch/time.txt"
    run_cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.6f", u + s }')
    run_loop=-
    if [ $status -eq 3 ] && grep -q 'max_iterations reached' "$scratch/stderr.txt"; then
        run_status=capped
        run_loop=$(sed -n 's/^[a-z_]*: \(.*\) stopped without converging after .*/\1/p' "$scratch/stderr.txt" | head -n 1)
        [ -n "$run_loop" ] || run_loop=-
    elif [ $status -eq 0 ]; then
        run_status=converged
    else
        run_status=failed
        echo "$bench_name: $1 ${2} at max_iterations=$3 ended with status $status: $(tail -n 1 "$scratch/stderr.txt")" >&2
    fi
}

record() {  # program calibration split round role iterations
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$@" "$run_status" "$run_loop" "$run_wall" "$run_cpu" >> "$runs"
}

# The split at which both the calibration and the default stop at the cap of
# 2N in the same loop: the program's split, halved until they do. Empty when
# none down to the smallest does (the probe's runs are recorded then).
usable_split() {  # program calibration
    local n=${split[$1]} loop
    while [ "$n" -ge $smallest_split ]; do
        capped_run "$1" "$2" $((2 * n))
        if [ $run_status = capped ]; then
            loop=$run_loop
            capped_run "$1" default $((2 * n))
            [ $run_status = capped ] && [ "$run_loop" = "$loop" ] && { echo "$n"; return; }
        fi
        [ $run_status = failed ] && break
        n=$((n / 2))
    done
    record "$1" "$2" "${split[$1]}" 0 probe $((2 * ${split[$1]}))
}

echo
echo "=== machine"
machine_report
echo "runs:      nk $nk, nz $nz, $repeats rounds, release build in $build_root"

for p in "${programs[@]}"; do
    if [ ! -x "$(program_path release "$p")" ]; then
        echo "$bench_name: no executable $(program_path release "$p")" >&2
        printf '%s\t-\t0\t0\tprobe\t0\tfailed\t-\t0\t0\n' "$p" >> "$runs"
        continue
    fi
    for c in "${calibrations[@]}"; do
        case $p:$c in *_nolabor:theta=*) [[ $c == *,* ]] || continue ;; esac
        n=$(usable_split "$p" "$c")
        [ -n "$n" ] || continue
        echo "--- $p $c: N = $n, load $(cut -d' ' -f1 /proc/loadavg 2>/dev/null)" >&2
        for r in $(seq 1 "$repeats"); do
            roles=(calibration default)
            [ $((r % 2)) -eq 0 ] && roles=(default calibration)
            for m in "$n" $((2 * n)); do
                for role in "${roles[@]}"; do
                    if [ "$role" = default ]; then capped_run "$p" default "$m"; else capped_run "$p" "$c" "$m"; fi
                    record "$p" "$c" "$n" "$r" "$role" "$m"
                done
            done
        done
    done
done

echo "load:      $(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null) (1, 5, 15 min) at the end"
echo
[ -n "$out_file" ] && cp "$runs" "$out_file"
python3 "$tools_dir/calibration_costs.py" "$runs"
