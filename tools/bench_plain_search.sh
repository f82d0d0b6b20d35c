#!/usr/bin/env bash
# vfi_nolabor against the plain monotone grid search of the same model, one run
# right after the other, at the configuration of the public benchmarks of value
# iteration (log utility, full depreciation, alpha 1/3, beta 0.95, rho 0.95,
# the grid over k_ss (1 -+ 0.5), tolerance 1e-7).
#
# Usage: tools/bench_plain_search.sh [--nk N] [--nz N] [--sigma S] [--repeats N]
#                                    [--threads LIST] [--cpus LIST] [--no-build]
#                                    [--build-root DIR]
#
# Builds bench/plain_grid_search (CMake preset "bench") and vfi_nolabor
# (presets "release" and "parallel") in DIR/<preset> (default DIR: build).
# Each repeat runs the plain search, then vfi_nolabor single-threaded, then the
# parallel build with each thread count of LIST, each in a fresh temporary
# folder, and prints for every run the sweeps, the solve seconds (the plain
# search's iteration; vfi_nolabor's "Elapsed time in the main program", which
# also holds the chain and the grid), the nanoseconds per point and sweep, the
# ratio to the plain search of the same repeat, and the largest relative error
# of the capital policy against the closed form alpha beta e^z k^alpha (from
# g_k.txt, written with ten decimals). Medians over the repeats at the end.
#
#   --nk N          capital points (default 17820)
#   --nz N          shock states (default 5)
#   --sigma S       standard deviation of the innovation (default 0.0021857492994394397)
#   --repeats N     rounds (default 3)
#   --threads LIST  thread counts of the parallel build (default: 1 and the
#                   number of cores)
#   --cpus LIST     run everything under taskset -c LIST (default: no pinning)
#   --no-build      run what is built, build nothing
#   --build-root DIR  the folder holding the builds (default: build under the source tree)
#
# Exit status: 0 when every run ended normally; 1 otherwise; 2 on a usage error.

set -u

tools_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(dirname "$tools_dir")
default_programs=(vfi_nolabor)

bench_name=bench_plain_search
# shellcheck source=tools/bench_support.sh
source "$tools_dir/bench_support.sh"

nk=17820
nz=5
sigma=0.0021857492994394397
repeats=3
threads_list=
cpus=
build=yes
build_root=$source_dir/build
programs=()

while [ $# -gt 0 ]; do
    case $1 in
    --nk | --nz | --sigma | --repeats | --threads | --cpus | --build-root)
        [ $# -ge 2 ] || fail_usage "$1 needs a value"
        case $1 in
        --nk) whole_number "$1" "$2"; nk=$2 ;;
        --nz) whole_number "$1" "$2"; nz=$2 ;;
        --sigma) case $2 in '' | *[!0-9.eE+-]*) fail_usage "--sigma needs a number, not '$2'" ;; esac; sigma=$2 ;;
        --repeats) whole_number "$1" "$2"; repeats=$2 ;;
        --threads) thread_list "$1" "$2"; threads_list=$2 ;;
        --cpus) number_list "$1" "${2//-/,}"; cpus=$2 ;;
        --build-root) build_root=$2 ;;
        esac
        shift ;;
    --no-build) build=no ;;
    *) other_argument "$1" ;;
    esac
    shift
done
[ ${#programs[@]} -eq 0 ] || [ "${programs[*]}" = vfi_nolabor ] || fail_usage "only vfi_nolabor is set against the plain search"
settle_programs_and_threads

mkdir -p "$build_root" || exit 1
build_root=$(cd "$build_root" && pwd)
if [ $build = yes ]; then
    jobs=$(nproc 2>/dev/null || echo 2)
    [ "$jobs" -gt 6 ] && jobs=6
    build_preset bench "$jobs" plain_grid_search || exit 1
    build_preset release "$jobs" vfi_nolabor || exit 1
    build_preset parallel "$jobs" vfi_nolabor || exit 1
fi
plain=$build_root/bench/bench/plain_grid_search
[ -x "$plain" ] || { echo "$bench_name: no $plain (build the preset bench)" >&2; exit 1; }

pin=()
[ -n "$cpus" ] && pin=(taskset -c "$cpus")
keys=(--set precision=double --set tau=1 --set delta=1 --set alpha=0.3333333333333333 --set beta=0.95
      --set nz="$nz" --set nk="$nk" --set grid_coverage=0.5 --set tolerance=1e-7 --set rho=0.95
      --set sigma="$sigma" --set tauchen_width=3 --set seed=1)

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
status=0
machine_report
echo "configuration: nk $nk, nz $nz, sigma $sigma; runs: ${pin[*]:-unpinned}"
printf '%-6s %-22s %7s %10s %14s %8s %12s\n' repeat run sweeps solve_s ns_point_sweep ratio k_error
rows=$work/rows
: > "$rows"

accuracy() {  # folder: the largest relative error of g_k against alpha beta e^z k^alpha
    PYTHONPATH=$source_dir/python python3 -c '
import math, sys
from growth_solvers.result_files import read_grid, read_shock_states, read_table
d = sys.argv[1]
k = read_grid(d + "/grid_k.txt")
z = read_shock_states(d + "/Tauchen.txt")
g = read_table(d + "/g_k.txt", len(k))
alpha, beta = 0.3333333333333333, 0.95
print("%.3e" % max(abs(g.rows[i][j] - alpha * beta * math.exp(z[j]) * k[i] ** alpha) /
                   (alpha * beta * math.exp(z[j]) * k[i] ** alpha) for i in range(len(k)) for j in range(len(z))))
' "$1"
}

for repeat in $(seq "$repeats"); do
    line=$("${pin[@]}" "$plain" "$nk" "$nz" "$sigma") || { status=1; continue; }
    p_sweeps=$(echo "$line" | sed -n 's/.*: \([0-9]*\) sweeps.*/\1/p')
    p_solve=$(echo "$line" | sed -n 's/.* sweeps, \([0-9.]*\) s,.*/\1/p')
    p_ns=$(echo "$line" | sed -n 's/.*, \([0-9.]*\) ns per point.*/\1/p')
    p_error=$(echo "$line" | sed -n 's/.* of k. \(.*\)$/\1/p')
    printf '%-6s %-22s %7s %10s %14s %8s %12s\n' "$repeat" plain_grid_search "$p_sweeps" "$p_solve" "$p_ns" 1.00 "$p_error"
    echo "plain 1 $p_ns" >> "$rows"
    runs=("release 1")
    for t in "${thread_counts[@]}"; do runs+=("parallel $t"); done
    for run in "${runs[@]}"; do
        read -r preset threads <<< "$run"
        dir=$work/$preset-$threads-$repeat
        mkdir -p "$dir"
        if ! (cd "$dir" && OMP_NUM_THREADS=$threads "${pin[@]}" "$(program_path "$preset" vfi_nolabor)" "${keys[@]}" \
                  --summary summary.json > transcript.txt 2> errors.txt); then
            echo "$bench_name: vfi_nolabor ($preset, $threads threads) failed:" >&2
            tail -n 5 "$dir/errors.txt" >&2
            status=1
            continue
        fi
        sweeps=$(grep -c '^Iteration =' "$dir/transcript.txt")
        solve=$(sed -n 's/.*Elapsed time in the main program = *\([0-9.Ee+-]*\).*/\1/p' "$dir/transcript.txt" | head -n 1)
        ns=$(awk -v s="$solve" -v n="$sweeps" -v k="$nk" -v z="$nz" 'BEGIN { printf "%.2f", s * 1e9 / (k * z * n) }')
        ratio=$(awk -v a="$ns" -v b="$p_ns" 'BEGIN { printf "%.2f", a / b }')
        # A run whose policy cannot be read counts as failed.
        if ! k_error=$(accuracy "$dir"); then
            echo "$bench_name: the capital policy of vfi_nolabor ($preset, $threads threads) could not be read" >&2
            status=1
        fi
        printf '%-6s %-22s %7s %10s %14s %8s %12s\n' "$repeat" "vfi_nolabor $preset $threads" "$sweeps" "$solve" \
               "$ns" "$ratio" "$k_error"
        echo "$preset $threads $ns $ratio" >> "$rows"
    done
done

echo "medians over the repeats (ns per point and sweep, ratio to the plain search of the same repeat):"
awk '{ key = $1 " " $2; n[key]++; ns[key, n[key]] = $3; r[key, n[key]] = ($1 == "plain") ? 1 : $4; order[key] = NR }
     function median(a, key, m,    i, j, t, v) {
         for (i = 1; i <= m; i++) v[i] = a[key, i]
         for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
         return (m % 2) ? v[(m + 1) / 2] : (v[m / 2] + v[m / 2 + 1]) / 2 }
     END { for (key in n) printf "  %-20s %10.2f ns %8.2fx\n", key, median(ns, key, n[key]), median(r, key, n[key]) }' \
    "$rows" | sort
exit $status
