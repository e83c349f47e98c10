#!/usr/bin/env bash
# The installed package as a client meets it. Installs the built tree into a
# fresh prefix, WORK/home/kova (the $HOME/kova of the README, with HOME set to
# WORK/home), checks what is installed, builds the examples against it, then
# copies out of the README its program, its CMakeLists.txt and its build
# lines (CMake and pkg-config) and out of docs/guide.md the first program, and
# builds and runs each in an empty folder exactly as written there.
# Leaves the built examples and the guide's outputs in WORK, where the
# InstalledExamples tests run and check them.
#   install_check.sh BUILD_DIR SOURCE_DIR WORK
set -euo pipefail
build_dir=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
work=$3
rm -rf "$work"
mkdir -p "$work/home"
work=$(cd "$work" && pwd)
export HOME=$work/home
prefix=$HOME/kova
jobs=${KOVA_CHECK_JOBS:-6}

fail() {
  echo "install_check: $*" >&2
  exit 1
}
# The fenced code blocks of language $2 in the markdown file $1, in order, from
# the section headed "## $3" (the whole file when $3 is empty).
blocks() {
  awk -v lang="$2" -v section="${3:-}" '
    BEGIN { in_section = (section == "") }
    /^## / { in_section = (section == "" || $0 == "## " section) }
    /^```/ {
      if (fence) { fence = 0; next }
      if (other) { other = 0; next }
      if (in_section && $0 == "```" lang) fence = 1; else other = 1
      next
    }
    fence { print }' "$1"
}
# Runs what a markdown file's sh blocks say, in folder $1, and prints it.
run_sh_blocks() {
  local folder=$1 file=$2 section=${3:-}
  blocks "$file" sh "$section" >"$folder/steps.sh"
  [ -s "$folder/steps.sh" ] || fail "$file has no sh block${section:+ in its section \"$section\"}"
  (cd "$folder" && bash -euo pipefail steps.sh)
}

cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log"

# What is installed: the public headers under kova/ and nothing at the top of
# include/, no private header, the licence, and one version everywhere.
for f in include/kova/kvlib.h include/kova/modex.h include/kova/pc.h include/kova/version.h \
         lib/cmake/kova/kovaConfig.cmake lib/cmake/kova/kovaConfigVersion.cmake \
         lib/pkgconfig/kova.pc share/doc/kova/LICENSE bin/kova; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
[ "$(ls "$prefix/include")" = kova ] || fail "include/ holds more than kova/: $(ls "$prefix/include")"
for private in driver modex/vga_access.h pc/host/png_image.h; do
  [ ! -e "$prefix/include/kova/$private" ] || fail "the private kova/$private is installed"
done
cmp -s "$source_dir/LICENSE" "$prefix/share/doc/kova/LICENSE" || fail "the installed licence differs from LICENSE"
version=$("$prefix/bin/kova" --version)
version=${version#kova }
header_version=$(sed -n 's/^#define KOVA_VERSION "\(.*\)"$/\1/p' "$prefix/include/kova/version.h")
pc_version=$(sed -n 's/^Version: //p' "$prefix/lib/pkgconfig/kova.pc")
[ "$version" = "$header_version" ] && [ "$version" = "$pc_version" ] ||
  fail "versions differ: kova --version $version, version.h $header_version, kova.pc $pc_version"

# find_package takes the installed minor release (the examples ask for
# ${version%.*}) and refuses the others, for their version.
mkdir -p "$work/versions"
minor=${version#*.}
minor=${minor%%.*}
for v in "${version%%.*}.$((minor - 1))" "${version%%.*}.$((minor + 1))" "$((${version%%.*} + 1)).0"; do
  printf 'cmake_minimum_required(VERSION 3.20)\nproject(v LANGUAGES NONE)\nfind_package(kova %s REQUIRED)\n' "$v" \
    >"$work/versions/CMakeLists.txt"
  ! out=$(cmake -S "$work/versions" -B "$work/versions/build-$v" -DCMAKE_PREFIX_PATH="$prefix" 2>&1) ||
    fail "find_package(kova $v) accepted version $version"
  echo "$out" | grep -q "version: $version" || fail "find_package(kova $v) failed otherwise: $out"
done

# The examples, from examples/ as they stand.
cmake -S "$source_dir/examples" -B "$work/examples" -DCMAKE_PREFIX_PATH="$prefix" >"$work/examples.log"
cmake --build "$work/examples" -j "$jobs" >>"$work/examples.log" ||
  { cat "$work/examples.log" >&2; fail "the examples do not build against the installed package"; }

# The README's program with its CMake lines, then with its pkg-config line.
readme=$source_dir/README.md
section="A program of your own"
hows="cmake pkgconfig"
if ! command -v pkg-config >/dev/null; then
  echo "install_check: pkg-config is not installed: the README's pkg-config line is not tried"
  hows=cmake
fi
for how in $hows; do
  folder=$work/readme-$how
  mkdir -p "$folder"
  blocks "$readme" cpp "$section" >"$folder/app.cpp"
  [ -s "$folder/app.cpp" ] || fail "the README has no program in \"$section\""
  if [ $how = cmake ]; then
    blocks "$readme" cmake "$section" >"$folder/CMakeLists.txt"
    out=$(blocks "$readme" sh "$section" | grep -v pkg-config >"$folder/steps.sh"; cd "$folder" && bash -euo pipefail steps.sh 2>&1) ||
      { echo "$out" >&2; fail "the README's CMake lines do not build and run its program"; }
  else
    out=$(blocks "$readme" sh "$section" | grep pkg-config >"$folder/steps.sh"; cd "$folder" && bash -euo pipefail steps.sh 2>&1) ||
      { echo "$out" >&2; fail "the README's pkg-config line does not build and run its program"; }
  fi
  [ "$(echo "$out" | tail -n 1)" = "AX=1234 DX=5678" ] || fail "the README's program built with $how printed: $out"
done

# The guide's first program, its CMakeLists.txt and its steps.
guide=$source_dir/docs/guide.md
folder=$work/guide
mkdir -p "$folder"
blocks "$guide" cpp >"$folder/first_program.cpp"
blocks "$guide" cmake >"$folder/CMakeLists.txt"
out=$(run_sh_blocks "$folder" "$guide" 2>&1) || { echo "$out" >&2; fail "the guide's first program does not build and run"; }
echo "$out" | grep -q '^Wrote \./frame_[0-9]*\.png$' || fail "the guide's program did not report its frame: $out"
echo "install_check: the package, the examples, the README's lines and the guide's program build and run"
