#!/usr/bin/env bash
# Builds and runs every test: the sanitizer build (unit tests, the programs
# on a small grid, fast-versus-literal comparisons), the unit tests again unoptimized
# with the sanitizers (where no inlining hides a fault), a link-time optimized
# build of everything with one-definition-rule violations as errors, its
# unit tests and its full-size programs' whole-program tests, the OpenMP
# build's programs on a small grid run with 1
# and with 4 threads, and its failure paths under load (more threads than
# processors, busy processes; about a minute), and the tests of the parallel
# loops and stages under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/requirements.sh test
jobs=$(nproc 2>/dev/null || echo 2)

cmake --preset test
cmake --build --preset test -j "$jobs"
ctest --preset test

cmake --preset debugsan
cmake --build --preset debugsan -j "$jobs"
ctest --preset debugsan

cmake --preset lto
cmake --build --preset lto -j "$jobs"
ctest --preset lto
# The full-size programs' whole-program tests, on the same build.
ctest --preset ltoprograms

cmake --preset paralleltest
cmake --build --preset paralleltest -j "$jobs"
ctest --preset paralleltest -L threads
ctest --preset paralleltest -L stress

# ThreadSanitizer needs clang++ with its OpenMP runtime and tool library
# (Debian clang, libclang-rt-dev, libomp-dev), and builds with AVX (see
# CMakeLists.txt).
tsan_probe=$(mktemp)
if grep -qw avx /proc/cpuinfo &&
   echo 'int main() {}' | clang++ -x c++ -fopenmp=libomp -fsanitize=thread - -o "$tsan_probe" 2>/dev/null; then
  rm -f "$tsan_probe"
  cmake --preset tsan
  cmake --build --preset tsan -j "$jobs"
  ctest --preset tsan -L threads
  # The whole egm_labor solve: its Bellman steps and the freeing of their
  # stored payoffs run on all threads as well.
  ctest --preset tsan -R '^(StageSequence|BellmanStepLabor)\.'
else
  rm -f "$tsan_probe"
  echo "run_tests.sh: no clang++ with libomp and ThreadSanitizer, or no AVX: the ThreadSanitizer build is left out" >&2
fi
