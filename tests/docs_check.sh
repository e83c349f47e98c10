#!/usr/bin/env bash
# Makes the reference with Doxygen and fails, listing them, when a public name
# has no documentation (or a comment is malformed). Skips (exit 77) without
# Doxygen.
#   docs_check.sh BUILD_DIR/Doxyfile
set -uo pipefail
if ! command -v doxygen >/dev/null; then
  echo "docs_check: doxygen is not installed: skipped"
  exit 77
fi
cd "$(dirname "$1")" || exit 1
warnings=$(doxygen "$1" 2>&1 >/dev/null)
status=$?
if [ $status -ne 0 ] || [ -n "$warnings" ]; then
  echo "$warnings"
  echo "docs_check: the reference has $(echo "$warnings" | grep -cE '(warning|error):') warnings (undocumented or malformed)"
  exit 1
fi
echo "docs_check: every public name is documented ($(dirname "$1")/docs/html/index.html)"
