#!/usr/bin/env bash
# The unit tests built with AddressSanitizer and UndefinedBehaviorSanitizer:
# an access outside an object, a use after free, a leak or any undefined
# behaviour (signed overflow, a bad shift, a misaligned or null access ...)
# fails the test it happens in. The live front end is left out: the SDL2 and
# display libraries it loads are not ours to answer for.
set -euo pipefail
cd "$(dirname "$0")/../.."
. .ci/stage-common.sh
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
need_sanitizer "$flags" || exit 0
configure build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVA_BUILD_BENCH=OFF -DKOVA_LIVE=OFF \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
build build-asan --target kova_tests
export ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The installed-package test builds an outside program without the sanitizers.
unit_tests build-asan -E '^InstalledPackage\.'
