#!/usr/bin/env bash
# fuzz/run.sh [SECONDS [JOBS [TARGET...]]]
#
# Builds the libFuzzer programs in build-fuzz/ (Clang, ASan and UBSan),
# runs the sanitized two-hour timer test, replays the seeds and
# fuzz/regressions/ through every target, then fuzzes each target (all of
# them unless named) for SECONDS (default 30) from its corpus in
# build-fuzz/corpus/TARGET (grown from the seeds and kept between runs),
# JOBS at a time (default: one per core). Prints each target's executions
# and rate. Exits non-zero when a target crashed, hung, ran out of memory,
# leaked or tripped a sanitizer: the input is in build-fuzz/findings/, and
# once the fault is mended it belongs in fuzz/regressions/TARGET/.
# Exits 0 with a message, doing nothing, where Clang's fuzzer runtime is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
jobs=${2:-$(nproc)}
shift $(( $# > 2 ? 2 : $# ))
build=${KOVA_FUZZ_BUILD:-build-fuzz}

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not found; skipped"
  exit 0
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }\n' >"$probe/p.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" 2>/dev/null; then
  echo "fuzz: clang++ cannot build libFuzzer programs with ASan and UBSan (libclang-rt-dev missing?); skipped"
  exit 0
fi

start=$SECONDS
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVA_FUZZ=ON \
  -DKOVA_BUILD_TESTS=OFF -DKOVA_BUILD_BENCH=OFF -DKOVA_LIVE=OFF >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
echo "fuzz: built in $((SECONDS - start)) s"
bin="$build/fuzz"
targets=("$@")
[ ${#targets[@]} -gt 0 ] || mapfile -t targets < <("$bin/kova_fuzz_replay" --list)

if [ -x "$bin/kova_sanitized_timer_test" ]; then
  "$bin/kova_sanitized_timer_test" --gtest_brief=1
fi

seeds="$build/seeds"
rm -rf "$seeds" "$build/starved"
"$bin/kova_fuzz_seeds" "$seeds" >/dev/null
for t in "${targets[@]}"; do
  "$bin/kova_fuzz_replay" "$t" "$seeds/$t" "fuzz/regressions/$t" 2>/dev/null
done

# The dictionaries of the formats each target reads.
declare -A formats=(
  [midi]=midi [cmf]=cmf [voc_image]=voc [voc_file]=voc [wav_image]=wav [wav_file]=wav
  [mixer]="wav voc" [speaker]="wav voc" [microphone]=wav [ibk]=ibk [sbi]=sbi [resource]="resource voc wav"
  [png]=png [opl_trace]=opl_trace [demo_files]="midi wav ibk" [host_readers]="wav voc resource midi opl_trace")
mkdir -p "$build/dict" "$build/findings" "$build/logs"
for t in "${targets[@]}"; do
  : >"$build/dict/$t.dict"
  for f in ${formats[$t]:-}; do cat "fuzz/dict/$f.dict" >>"$build/dict/$t.dict"; done
done

run_one() {
  local t=$1
  mkdir -p "$build/corpus/$t"
  local inputs=("$build/corpus/$t" "$seeds/$t")
  [ -d "fuzz/regressions/$t" ] && inputs+=("fuzz/regressions/$t")
  local dict=()
  [ -s "$build/dict/$t.dict" ] && dict=(-dict="$build/dict/$t.dict")
  nice "$bin/fuzz-$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
    -print_final_stats=1 -artifact_prefix="$build/findings/$t-" "${dict[@]}" "${inputs[@]}" \
    >"$build/logs/$t.log" 2>&1
  local status=$?
  echo "$status" >"$build/logs/$t.status"
  return "$status"
}
export -f run_one
export build bin seeds seconds
start=$SECONDS
# (Each target's exit status is in its .status file, read below.)
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}' || true
echo "fuzz: ${#targets[@]} targets for ${seconds} s each, $jobs at a time, in $((SECONDS - start)) s"
for t in "${targets[@]}"; do
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$t.log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$build/logs/$t.log")
  printf '  %-14s %10s executions %7s a second\n' "$t" "${runs:-?}" "${rate:-?}"
done
# A timeout or a slow unit can be the machine starving this niced run rather
# than the input: each is run again alone, and only one that is slow again
# counts. The others are kept in build-fuzz/starved with the time they took.
mkdir -p "$build/starved"
starved=()
for f in "$build"/findings/*-timeout-* "$build"/findings/*-slow-unit-*; do
  [ -e "$f" ] || continue
  name=$(basename "$f")
  t=${name%%-*}
  begin=$(date +%s%N)
  if timeout 120 "$bin/fuzz-$t" -timeout=25 -runs=1 "$f" >"$build/logs/$name.replay.log" 2>&1; then
    took=$(( ($(date +%s%N) - begin) / 1000000 ))
    if [ "$took" -lt 10000 ]; then
      echo "fuzz: $name took $took ms when run alone: the machine was starved, not the input"
      mv "$f" "$build/starved/"
      starved+=("$t")
      continue
    fi
  fi
  echo "fuzz: $name is slow again when run alone (see $build/logs/$name.replay.log)"
done
# A target that stopped for a starved timeout alone has nothing to mend.
failed=0
for t in "${targets[@]}"; do
  status=$(cat "$build/logs/$t.status" 2>/dev/null || echo 1)
  [ "$status" = 0 ] && continue
  [[ " ${starved[*]} " == *" $t "* ]] && [ -z "$(ls -A "$build/findings" | grep "^$t-")" ] && continue
  failed=1
done
if [ "$failed" != 0 ] || [ -n "$(ls -A "$build/findings")" ]; then
  echo "fuzz: FAILED; the inputs are in $build/findings, the reports in $build/logs:"
  ls -l "$build/findings"
  grep -l -E "ERROR|runtime error|kova fuzz" "$build"/logs/*.log || true
  exit 1
fi
