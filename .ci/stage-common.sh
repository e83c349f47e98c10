# Shared by the scripts in .ci/stages: the job count, and configure, build
# and test steps. Sourced, not run.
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

# True when the program is there; otherwise says the stage skips itself.
need_program() {
  command -v "$1" >/dev/null && return 0
  echo "$(basename "$0"): skipped: $1 is not installed"
  return 1
}

# Every target of the project built by compiler $1 in folder $2 with its
# warnings (-Wall -Wextra, as the project sets them) as errors.
build_with_warnings_as_errors() {
  CXX=$1 configure "$2" -DCMAKE_CXX_FLAGS=-Werror
  build "$2"
}

# The unit tests (kova_tests and the kova program they run) built in folder
# $1 with the sanitizer flags $2, and run. The live front end is left out:
# the SDL2 and display libraries it loads are not ours to answer for; so are
# the tests that build or check other programs (the installed package, the
# reference's coverage), and the fuzz corpus replays, which the fuzz stage
# runs under ASan and UBSan with the fuzz programs of its own build.
sanitized_unit_tests() {
  local dir=$1 flags=$2 probe
  probe=$(mktemp -d)
  echo 'int main() { return 0; }' >"$probe/p.cpp"
  if ! c++ $flags "$probe/p.cpp" -o "$probe/p" >/dev/null 2>&1 || ! "$probe/p"; then
    echo "$(basename "$0"): skipped: the compiler cannot build and run with $flags"
    rm -rf "$probe"
    return 0
  fi
  rm -rf "$probe"
  configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVA_BUILD_BENCH=OFF -DKOVA_LIVE=OFF \
    -DCMAKE_CXX_FLAGS="$flags -fno-omit-frame-pointer" -DCMAKE_EXE_LINKER_FLAGS="$flags"
  build "$dir" --target kova_tests
  unit_tests "$dir" -E '^(InstalledPackage|InstalledExamples|Reference|Fuzz)\.|_NOT_BUILT$'
}
