#!/usr/bin/env bash
# Every target of the project (libraries, the kova program, tests, examples,
# benchmarks where Google Benchmark is there) built with GCC's warnings as
# errors: -Wall -Wextra, as the project sets them, and -Werror.
set -euo pipefail
cd "$(dirname "$0")/../.."
. .ci/stage-common.sh
need_program g++ || exit 0
CXX=g++ configure build-werror-gcc -DCMAKE_CXX_FLAGS=-Werror
build build-werror-gcc
