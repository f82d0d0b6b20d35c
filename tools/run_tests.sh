#!/usr/bin/env bash
# Builds and runs every test: the sanitizer build (unit tests, small-grid
# programs, fast-versus-literal comparisons), the release build of the
# full-size programs with their whole-program tests, the OpenMP build's
# small-grid programs run with 1 and with 4 threads, and the tests of the
# parallel loops and stages under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

cmake --preset test
cmake --build --preset test -j "$jobs"
ctest --preset test

cmake --preset fulltest
cmake --build --preset fulltest -j "$jobs"
ctest --preset fulltest -L program

cmake --preset paralleltest
cmake --build --preset paralleltest -j "$jobs"
ctest --preset paralleltest -L threads

# ThreadSanitizer needs clang++ with its OpenMP runtime and tool library
# (Debian clang, libomp-dev), and builds with AVX (see CMakeLists.txt).
if command -v clang++ >/dev/null && grep -qw avx /proc/cpuinfo; then
  cmake --preset tsan
  cmake --build --preset tsan -j "$jobs"
  ctest --preset tsan -L threads
  # The whole egm_labor solve: its Bellman steps and the freeing of their
  # stored payoffs run on all threads as well.
  ctest --preset tsan -R '^(StageSequence|BellmanStepLabor)\.'
else
  echo "run_tests.sh: no clang++ or no AVX here: the ThreadSanitizer build is left out" >&2
fi
