#!/usr/bin/env bash
# Fails, naming the lines, when an #include crosses the layers the wrong way:
#   - the virtual PC (pc/) never reaches the system that runs on it (driver/,
#     kvlib/, modex/, demo/, tools/, assets/);
#   - the motherboard, memory and the audio bus (pc/machine, pc/memory,
#     pc/audio) never reach the cards (pc/devices);
#   - a card never reaches the whole machine or the whole PC: it is handed
#     the narrow parts it needs.
#   layering_check.sh SOURCE_DIR
set -uo pipefail
cd "$1" || exit 1
status=0
refuse() {  # refuse WHAT FOLDERS... -- PATTERN
  local what=$1 pattern=${*: -1}
  shift
  local folders=("${@:1:$#-2}")
  local found
  found=$(grep -rnE --include='*.h' --include='*.cpp' "^#include \"($pattern)" "${folders[@]}")
  if [ -n "$found" ]; then
    echo "layering_check: $what:"
    echo "$found"
    status=1
  fi
}
refuse "the virtual PC includes the system on it" pc -- 'driver/|kvlib/|modex/|demo/|tools/|assets/'
refuse "the motherboard, memory or the audio bus include a card" pc/machine pc/memory pc/audio -- 'pc/devices/'
refuse "a card includes the whole machine or PC" pc/devices -- 'pc/machine/machine\.h|pc/pc\.h'
[ $status -eq 0 ] && echo "layering_check: every include goes down the layers"
exit $status
