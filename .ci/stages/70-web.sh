#!/usr/bin/env bash
# The web page: the tree built for WebAssembly (the README's emcmake
# commands), served on a local port and driven in the installed headless
# Chromium (web/test), its renders and frames held against the native
# build's; then the page's speed figures, printed. Skips itself, saying why,
# where Emscripten, Chromium, Node.js 20, Python or the npm test driver are
# missing.
set -euo pipefail
cd "$(dirname "$0")/../.."
skip() {
  echo "70-web: skipped: $*"
  exit 0
}
command -v emcmake >/dev/null || skip "no Emscripten (Debian package emscripten)"
[ -x /usr/bin/chromium ] || skip "no Chromium (Debian package chromium)"
command -v node >/dev/null && command -v npm >/dev/null || skip "no Node.js and npm"
[ "$(node -p 'process.versions.node.split(".")[0]')" -ge 20 ] || skip "the test driver needs Node.js 20 or later"
command -v python3 >/dev/null || skip "no python3 to serve the page"
[ -x build/kova ] || skip "no native build in build/ to compare with"

start=$SECONDS
emcmake cmake -S . -B build-web >/dev/null
cmake --build build-web -j 8
echo "70-web: the WebAssembly build took $((SECONDS - start)) s"
(cd web/test && npm ci --no-audit --no-fund) || skip "the test driver (playwright-core) could not be installed from npm"
(cd web/test && node --test page.test.mjs)
(cd web/test && node measure.mjs)
