#!/usr/bin/env bash
# The same with Clang, whose warnings differ from GCC's; then the tests on
# the Clang build, so output that must be bit-identical (the generated
# assets, rendered audio and frames) is checked with a second compiler.
set -euo pipefail
cd "$(dirname "$0")/../.."
. .ci/stage-common.sh
need_program clang++ || exit 0
build_with_warnings_as_errors clang++ build-werror-clang
unit_tests build-werror-clang
