#!/usr/bin/env bash
# Installs the Debian packages this project needs that the machine lacks.
#
# Usage: tools/requirements.sh [solve|test] [--check]
#
#   solve    what building and running the programs and the comparison table
#            need (tools/solve_all.sh)
#   test     everything the tests and benchmarks need (tools/run_tests.sh, CI);
#            the default
#   --check  report what is missing, install nothing (exit 2 when something is)
#
# Nothing is installed when everything is there. As root the missing packages
# are installed with apt-get, naming them first; otherwise the script prints
# the one apt-get line that would install them and exits with status 2.
# It may also be sourced by another script after setting requirements_for.
#
# Exit status: 0 when everything is there (or was installed), 1 when apt-get
# failed, 2 when packages are missing and cannot be installed here, or on a
# usage error.

set -u

solve_packages="cmake g++ make libtbb-dev libhdf5-dev nlohmann-json3-dev libcli11-dev libtomlplusplus-dev python3"
test_packages="$solve_packages gcc libgtest-dev libgmock-dev libbenchmark-dev gfortran clang libclang-rt-dev libomp-dev python3-numpy python3-matplotlib python3-h5py python3-pytest python3-tqdm python3-distributed"

requirements_usage() {
    sed -n '2,/^$/s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"
}

# The packages of the list that dpkg does not have installed.
missing_packages() {
    local p missing=""
    for p in $1; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    echo "${missing# }"
}

# ensure_requirements solve|test [check]: returns the exit status above.
ensure_requirements() {
    local packages missing
    case $1 in
    solve) packages=$solve_packages ;;
    test) packages=$test_packages ;;
    *) echo "requirements: unknown set '$1' (solve or test)" >&2; return 2 ;;
    esac
    if ! command -v dpkg-query > /dev/null 2>&1; then
        echo "requirements: no dpkg-query: not a Debian machine, install by hand: $packages" >&2
        return 0
    fi
    missing=$(missing_packages "$packages")
    [ -n "$missing" ] || return 0
    local line="apt-get install -y --no-install-recommends $missing"
    if [ "${2:-}" = check ] || [ "$(id -u)" -ne 0 ] || ! command -v apt-get > /dev/null 2>&1; then
        echo "requirements: missing Debian packages; install them as root with: $line" >&2
        return 2
    fi
    echo "requirements: installing $missing"
    export DEBIAN_FRONTEND=noninteractive
    if ! apt-get update -q || ! apt-get install -y -q --no-install-recommends $missing; then
        echo "requirements: apt-get could not install: $missing" >&2
        return 1
    fi
    missing=$(missing_packages "$packages")
    if [ -n "$missing" ]; then
        echo "requirements: still missing after apt-get: $missing" >&2
        return 1
    fi
    return 0
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set_name=test
    mode=
    for arg in "$@"; do
        case $arg in
        solve|test) set_name=$arg ;;
        --check) mode=check ;;
        -h|--help) requirements_usage; exit 0 ;;
        *) echo "requirements: unknown argument '$arg' (see --help)" >&2; exit 2 ;;
        esac
    done
    ensure_requirements "$set_name" "$mode"
    exit $?
fi
