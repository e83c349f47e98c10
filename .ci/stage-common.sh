# Shared by the scripts in .ci/stages: the job count, and configure, build
# and test steps that say what they run. Sourced, not run.
jobs=${KOVA_CI_JOBS:-$(nproc)}

configure() {
  local dir=$1
  shift
  cmake -S . -B "$dir" "$@" >/dev/null
}

# Builds, showing what the compiler says but not the progress lines.
build() {
  local dir=$1
  shift
  cmake --build "$dir" -j "$jobs" "$@" 2>&1 |
    sed -E '/^\[ *[0-9]+%\] (Building|Linking|Built target)|^\[[0-9]+\/[0-9]+\] |^Scanning dependencies|^Consolidate compiler/d'
}

unit_tests() {
  local dir=$1
  shift
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure "$@"
}

# True when the C++ compiler builds and runs a program with these flags;
# otherwise says why the stage skips itself.
need_sanitizer() {
  local probe
  probe=$(mktemp -d)
  echo 'int main() { return 0; }' >"$probe/p.cpp"
  if ! c++ $1 "$probe/p.cpp" -o "$probe/p" >/dev/null 2>&1 || ! "$probe/p"; then
    echo "$(basename "$0"): skipped: the compiler cannot build and run with $1"
    rm -rf "$probe"
    return 1
  fi
  rm -rf "$probe"
}

# True when the program is there; otherwise says the stage skips itself.
need_program() {
  command -v "$1" >/dev/null && return 0
  echo "$(basename "$0"): skipped: $1 is not installed"
  return 1
}
