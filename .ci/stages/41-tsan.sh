#!/usr/bin/env bash
# The unit tests under ThreadSanitizer: the OPL2's synthesis thread and the
# queue of register writes and the bins it shares with the machine's thread
# (and any other thread a test starts) must never race.
set -euo pipefail
cd "$(dirname "$0")/../.."
. .ci/stage-common.sh
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
sanitized_unit_tests build-tsan "-fsanitize=thread"
