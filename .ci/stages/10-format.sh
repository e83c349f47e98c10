#!/usr/bin/env bash
# Every C++ file as .clang-format lays it out. The tree is formatted with
# clang-format 14; another major version lays some constructs out
# differently, so with another one the check skips itself.
set -euo pipefail
cd "$(dirname "$0")/../.."
. .ci/stage-common.sh
need_program clang-format || exit 0
version=$(clang-format --version | sed -E 's/.*version ([0-9]+).*/\1/')
if [ "$version" != 14 ]; then
  echo "$(basename "$0"): skipped: clang-format $version is not version 14"
  exit 0
fi
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
