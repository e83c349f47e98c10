#!/usr/bin/env bash
# The fuzz targets of fuzz/ under libFuzzer with ASan and UBSan, about 30 s
# each, as many at a time as the stages' job count (KOVA_CI_JOBS, default
# one per core), after the regressions and the sanitized two-hour timer test
# (fuzz/run.sh; skipped without Clang's fuzzer runtime).
set -euo pipefail
cd "$(dirname "$0")/../.."
. .ci/stage-common.sh
exec fuzz/run.sh 30 "$jobs"
