#!/usr/bin/env bash
# Every target of the project (libraries, the kova program, tests, examples,
# benchmarks where Google Benchmark is there) built with GCC's warnings as
# errors.
set -euo pipefail
cd "$(dirname "$0")/../.."
. .ci/stage-common.sh
need_program g++ || exit 0
build_with_warnings_as_errors g++ build-werror-gcc
