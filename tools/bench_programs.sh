#!/usr/bin/env bash
# Time the four programs as a researcher runs them, and the optimized solvers
# against their literal forms on a reduced grid.
#
# Usage: tools/bench_programs.sh [--repeats N] [--threads LIST] [--literal-nk LIST]
#                                [--literal-repeats N] [--no-parallel] [--no-literal]
#                                [--no-analyses] [--no-build] [--build-root DIR] [PROGRAM ...]
#
# Builds the release programs (CMake presets "release" and "parallel") and the
# benchmark literal_vs_fast (preset "bench"), each in DIR/<preset> (default DIR:
# build). Runs every program REPEATS times in a fresh temporary folder, single
# threaded and in the parallel build with each thread count of LIST, and prints
#   - median wall and CPU (user + system) seconds of the whole run, median
#     solve seconds as the program reports them, the sweeps or iterations it
#     printed and the solve seconds per sweep;
#   - peak resident memory of each program (the labor programs should stay at
#     or below 400 MB);
#   - whether the result files are the same, by checksum, in every run of every
#     build and thread count;
#   - the fast and the literal solves side by side at the grid sizes of
#     --literal-nk, with the speed-up and a bit-for-bit check of their tables;
#   - what the analyses of a solution (keys moments, irf_periods,
#     distribution) cost at the default grid, single threaded, against the
#     solves of egm_nolabor and egm_labor (benchmark analysis_bench).
#
#   --repeats N          runs of each program and build (default 3)
#   --threads LIST       thread counts of the parallel build, comma separated
#                        (default: 1 and the number of cores)
#   --literal-nk LIST    grid sizes of the literal comparison (default 150,200)
#   --literal-repeats N  runs of each form there (default 1)
#   --no-parallel        only the single-threaded build
#   --no-literal         skip the literal comparison (it takes minutes: the
#                        literal vfi_labor alone about 1.5 min at 150 points)
#   --no-analyses        skip the costs of the analyses
#   --no-build           run what is built, build nothing
#   --build-root DIR     the folder holding the release, parallel and bench
#                        builds (default: build under the source tree)
#   PROGRAM ...          only these (default: vfi_nolabor egm_nolabor vfi_labor egm_labor)
#
# Times come from /usr/bin/time (GNU time), or from python3 where it is missing
# (its peak memory is then at least the interpreter's own, about 14 MB).
# Exit status: 0 when every run ended normally with the same files and every
# literal comparison agreed; 1 otherwise; 2 on a usage error.

set -u

tools_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(dirname "$tools_dir")
default_programs=(vfi_nolabor egm_nolabor vfi_labor egm_labor)
result_files=(Tauchen.txt transition.txt grid_k.txt euler_errors.txt value.txt g_l.txt g_k.txt g_c.txt)
memory_target_mb=400

repeats=3
threads_list=
literal_nk=150,200
literal_repeats=1
parallel=yes
literal=yes
analyses=yes
build=yes
build_root=$source_dir/build
programs=()

bench_name=bench_programs
# shellcheck source=tools/bench_support.sh
source "$tools_dir/bench_support.sh"

while [ $# -gt 0 ]; do
    case $1 in
    --repeats | --threads | --literal-nk | --literal-repeats | --build-root)
        [ $# -ge 2 ] || fail_usage "$1 needs a value"
        case $1 in
        --repeats) whole_number "$1" "$2"; repeats=$2 ;;
        --threads) thread_list "$1" "$2"; threads_list=$2 ;;
        --literal-nk) number_list "$1" "$2"; literal_nk=$2 ;;
        --literal-repeats) whole_number "$1" "$2"; literal_repeats=$2 ;;
        --build-root) build_root=$2 ;;
        esac
        shift ;;
    --no-parallel) parallel=no ;;
    --no-literal) literal=no ;;
    --no-analyses) analyses=no ;;
    --no-build) build=no ;;
    *) other_argument "$1" ;;
    esac
    shift
done
settle_programs_and_threads
mkdir -p "$build_root" || exit 1
build_root=$(cd "$build_root" && pwd)

presets=(release)
[ $parallel = yes ] && presets+=(parallel)
bench_targets=()
[ $literal = yes ] && bench_targets+=(literal_vs_fast)
[ $analyses = yes ] && bench_targets+=(analysis_bench)
[ ${#bench_targets[@]} -gt 0 ] && presets+=(bench)

# --- build --------------------------------------------------------------------
declare -A build_failed=()
if [ $build = yes ]; then
    for preset in "${presets[@]}"; do
        if [ $preset = bench ]; then targets=("${bench_targets[@]}"); else targets=("${programs[@]}"); fi
        build_preset "$preset" "$cores" "${targets[@]}" || build_failed[$preset]=1
    done
fi

# The work a transcript reports: "units label" for the table, units 0 when the
# program reports none that a time per unit could be given for.
transcript_work() {  # program transcript
    tr -d '\r' < "$2" | awk -v program="$1" '
        program == "vfi_nolabor" && /^Iteration =/ { n++ }
        program == "vfi_labor" && /^ Iteration =/ { n++ }
        program == "egm_nolabor" && /^ Iteration:/ { n = $2 }
        program == "egm_labor" && /^ Iteration:/ { last = $2 }
        program == "egm_labor" && /^ sup_norm/ {
            steps++
            if (steps == 1) fixed = last; else inner += last
            last = 0
        }
        END {
            if (program ~ /^vfi/) printf "%d %d sweeps\n", n, n
            else if (program == "egm_nolabor") printf "%d >=%d iterations\n", n, n
            else printf "0 >=%d fixed + %d passes (>=%d iterations)\n", fixed, steps - 1, inner
        }'
}

transcript_solve_seconds() {  # transcript
    tr -d '\r' < "$1" | awk '/Elapsed time in the main program/ { print $(NF - 1) }'
}

median() {  # numbers on standard input
    sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# --- the runs -------------------------------------------------------------------
scratch=$(mktemp -d "${TMPDIR:-/tmp}/bench_programs.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
status=0

configs=("release 0")
if [ $parallel = yes ]; then
    for t in "${thread_counts[@]}"; do configs+=("parallel $t"); done
fi

echo
echo "=== machine"
machine_report
echo "timer:     $timer; $repeats runs each; builds in $build_root"

echo
echo "=== whole programs (medians of $repeats runs; solve = the program's elapsed-time report)"
printf '%-12s %-9s %7s %9s %9s %9s %8s  %-12s %s\n' program build threads "wall s" "cpu s" "solve s" "peak MB" "s/unit" work
for p in "${programs[@]}"; do
    for config in "${configs[@]}"; do
        read -r preset threads <<< "$config"
        label=$preset
        if [ -n "${build_failed[$preset]:-}" ]; then
            printf '%-12s %-9s %7s  build failed\n' "$p" "$label" "-"
            status=1
            continue
        fi
        exe=$(program_path "$preset" "$p")
        if [ ! -x "$exe" ]; then
            printf '%-12s %-9s %7s  no executable %s\n' "$p" "$label" "-" "$exe"
            status=1
            continue
        fi
        walls=() cpus=() solves=() peak=0 work= units=0 failed=
        for r in $(seq 1 "$repeats"); do
            run_dir=$scratch/run
            rm -rf "$run_dir" && mkdir -p "$run_dir"
            if [ "$threads" -gt 0 ]; then
                (cd "$run_dir" && OMP_NUM_THREADS=$threads timed_run "$scratch/time.txt" "$exe" > console.txt 2> stderr.txt < /dev/null)
            else
                (cd "$run_dir" && timed_run "$scratch/time.txt" "$exe" > console.txt 2> stderr.txt < /dev/null)
            fi
            run_status=$?
            if [ $run_status -ne 0 ] || ! tr -d '\r' < "$run_dir/console.txt" | grep -q '^ End of the program'; then
                failed="run $r ended with status $run_status: $(tail -n 1 "$run_dir/stderr.txt" 2>/dev/null)"
                break
            fi
            read -r wall user system rss < "$scratch/time.txt"
            walls+=("$wall")
            cpus+=("$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')")
            solves+=("$(transcript_solve_seconds "$run_dir/console.txt")")
            [ "$rss" -gt "$peak" ] && peak=$rss
            read -r units work <<< "$(transcript_work "$p" "$run_dir/console.txt")"
            # One line per run: program, build, threads, run, then each file's checksum.
            sums=$(cd "$run_dir" && for f in "${result_files[@]}"; do [ -f "$f" ] && sha256sum "$f"; done | awk '{ printf " %s:%s", $2, substr($1, 1, 16) }')
            echo "$p $label $threads $r$sums" >> "$scratch/checksums.txt"
        done
        if [ -n "$failed" ]; then
            printf '%-12s %-9s %7s  FAILED: %s\n' "$p" "$label" "${threads/#0/-}" "$failed"
            status=1
            continue
        fi
        wall=$(printf '%s\n' "${walls[@]}" | median)
        cpu=$(printf '%s\n' "${cpus[@]}" | median)
        solve=$(printf '%s\n' "${solves[@]}" | median)
        per_unit=-
        [ "$units" -gt 0 ] && per_unit=$(awk -v s="$solve" -v n="$units" 'BEGIN { printf "%.4f", s / n }')
        printf '%-12s %-9s %7s %9.2f %9.2f %9.2f %8.1f  %-12s %s\n' "$p" "$label" "${threads/#0/-}" "$wall" "$cpu" \
            "$solve" "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" "$per_unit" "$work"
        echo "$p $label ${threads/#0/-} $(awk -v k="$peak" 'BEGIN { print k / 1024 }')" >> "$scratch/memory.txt"
    done
done

echo
echo "=== peak resident memory (labor programs: target <= $memory_target_mb MB)"
if [ -f "$scratch/memory.txt" ]; then
    while read -r p label threads mb; do
        verdict=
        case $p in
        *_labor) verdict=$(awk -v m="$mb" -v t="$memory_target_mb" 'BEGIN { print (m <= t ? "within target" : "OVER TARGET") }') ;;
        esac
        [ "$verdict" = "OVER TARGET" ] && status=1
        printf '%-12s %-9s %7s %8.1f MB  %s\n' "$p" "$label" "$threads" "$mb" "$verdict"
    done < "$scratch/memory.txt"
fi

echo
echo "=== result files by checksum (sha256, first 16 hex digits), every run against the first"
if [ -f "$scratch/checksums.txt" ]; then
    for p in "${programs[@]}"; do
        grep "^$p " "$scratch/checksums.txt" > "$scratch/one.txt" || continue
        runs=$(wc -l < "$scratch/one.txt")
        reference=$(head -n 1 "$scratch/one.txt" | cut -d' ' -f5-)
        files=$(echo "$reference" | wc -w)
        differing=$(awk -v ref="$reference" '{ s = $5; for (i = 6; i <= NF; i++) s = s " " $i; if (s != ref) print }' "$scratch/one.txt")
        builds=$(awk '{ print ($2 == "release" ? "release" : $2 "/" $3 " threads") }' "$scratch/one.txt" | sort -uV | paste -sd, - | sed 's/,/, /g')
        if [ -z "$differing" ]; then
            echo "$p: $files files identical in all $runs runs ($builds)"
            echo "    $reference"
        else
            status=1
            echo "$p: FILES DIFFER from the first run ($(head -n 1 "$scratch/one.txt" | cut -d' ' -f2-4)):"
            echo "    first: $reference"
            echo "$differing" | while read -r _ label threads run rest; do
                echo "    $label threads=$threads run $run: $rest"
            done
        fi
    done
fi

# Runs a benchmark of the bench build (its arguments after the name of its
# error file in the scratch folder); says so and sets the status when it is
# not built or fails.
run_bench() {  # executable error-file arguments...
    local executable=$1 errors=$scratch/$2
    shift 2
    if [ -n "${build_failed[bench]:-}" ] || [ ! -x "$executable" ]; then
        echo "not available: $executable was not built"
        status=1
        return 1
    fi
    if ! (cd "$scratch" && "$executable" "$@" 2> "$errors"); then
        status=1
        tail -n 5 "$errors" >&2
        return 1
    fi
}

if [ $literal = yes ]; then
    echo
    echo "=== optimized against literal solves, side by side (solver calls only, no files; median of $literal_repeats)"
    run_bench "$build_root/bench/bench/literal_vs_fast" literal.stderr \
        --nk "$literal_nk" --repeats "$literal_repeats" "${programs[@]}"
fi

if [ $analyses = yes ]; then
    echo
    echo "=== the analyses of a solution at the default grid, one thread (median of 5), against the solve"
    if run_bench "$build_root/bench/bench/analysis_bench" analyses.stderr \
        --benchmark_filter='BM_(SolveEgm|Moments|ErgodicDistribution|ImpulseResponses)/' \
        --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=csv \
        --benchmark_out="$scratch/analyses.csv" --benchmark_out_format=csv > /dev/null; then
        # BM_<what>/<0 without labor, 1 with>[/periods]..._median, real time in ms.
        awk -F, '$1 ~ /_median"?$/ {
            name = $1; gsub(/"/, "", name); split(name, part, "/")
            model = part[2] == "1" ? "labor" : "nolabor"
            what = part[1]; sub(/^BM_/, "", what)
            ms[what, model] = $3
        }
        END {
            for (m = 0; m < 2; m++) {
                model = m ? "labor" : "nolabor"; solve = ms["SolveEgm", model]
                printf "  %-8s solve (egm_%s) %8.1f ms\n", model, model, solve
                split("Moments ErgodicDistribution ImpulseResponses", list, " ")
                for (k = 1; k <= 3; k++)
                    printf "           %-22s %8.1f ms  %5.1f %% of the solve\n", list[k], ms[list[k], model],
                           100 * ms[list[k], model] / solve
            }
        }' "$scratch/analyses.csv"
    fi
fi
exit $status
