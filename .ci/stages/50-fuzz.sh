#!/usr/bin/env bash
# The fuzz targets of fuzz/ under libFuzzer with ASan and UBSan, about 30 s
# each over the machine's cores, after the regressions and the sanitized
# two-hour timer test (fuzz/run.sh; skipped without Clang's fuzzer runtime).
set -euo pipefail
# KOVA_FUZZ_JOBS: targets at a time (default: one per core).
exec "$(dirname "$0")/../../fuzz/run.sh" 30 "${KOVA_FUZZ_JOBS:-$(nproc)}"
