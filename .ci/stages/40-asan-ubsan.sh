#!/usr/bin/env bash
# The unit tests under AddressSanitizer and UndefinedBehaviorSanitizer: an
# access outside an object, a use after free, a leak or any undefined
# behaviour (signed overflow, a bad shift, a misaligned or null access ...)
# fails the test it happens in.
set -euo pipefail
cd "$(dirname "$0")/../.."
. .ci/stage-common.sh
export ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
sanitized_unit_tests build-asan "-fsanitize=address,undefined -fno-sanitize-recover=all"
