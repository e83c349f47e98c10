#!/usr/bin/env bash
# The unit tests built with ThreadSanitizer: the OPL2's synthesis thread and
# the queue of register writes it shares with the machine's thread (and any
# other thread a test starts) must never race. The live front end is left
# out, as in the address sanitizer's run.
set -euo pipefail
cd "$(dirname "$0")/../.."
. .ci/stage-common.sh
flags="-fsanitize=thread -fno-omit-frame-pointer"
need_sanitizer "$flags" || exit 0
configure build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVA_BUILD_BENCH=OFF -DKOVA_LIVE=OFF \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread"
build build-tsan --target kova_tests
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
unit_tests build-tsan -E '^InstalledPackage\.'
