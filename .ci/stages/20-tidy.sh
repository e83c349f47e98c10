#!/usr/bin/env bash
# clang-tidy with the checks of .clang-tidy over every source file of the
# tree the build compiles (and the project's headers they include); any
# finding fails. Files the build generates (the built-in assets' byte
# tables) are left out: they do not exist until it has run.
set -euo pipefail
cd "$(dirname "$0")/../.."
. .ci/stage-common.sh
need_program clang-tidy || exit 0
need_program run-clang-tidy || exit 0
configure build-tidy -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
run-clang-tidy -p build-tidy -j "$jobs" -quiet "^$PWD/(?!build-tidy/)" 2>&1 | sed -E '/^[0-9]+ warnings? generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter=|^clang-tidy(-[0-9]+)? |^Running clang-tidy/d'
