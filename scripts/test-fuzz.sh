#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Qt-free core with clang under AddressSanitizer and UndefinedBehaviorSanitizer, runs its
# tests that way, then runs each libFuzzer program for a bounded time (FUZZ_SECONDS, 60 by default)
# from the committed seeds. Fails on any test failure, crash, leak or undefined behaviour.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/fuzz"
seeds="$root/tests/robustness/fuzz/corpus"
seconds="${FUZZ_SECONDS:-60}"

bash "$root/scripts/deps.sh" test
cmake -S "$root/tests/robustness/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g" \
      -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
passed=0
failed=0

echo "== core tests with ASan and UBSan"
if ctest --test-dir "$build" --output-on-failure -j 2; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
fi

for fuzzer in decode roundtrip text_rules text_model journal text_search; do
  echo "== fuzz_$fuzzer for ${seconds} s"
  corpus="$build/corpus/$fuzzer"  # grows across runs; the committed seeds stay as they are
  mkdir -p "$corpus" "$build/crashes"
  log="$build/fuzz_$fuzzer.log"
  if "$build/fuzz_$fuzzer" -max_total_time="$seconds" -timeout=10 -max_len=8192 -rss_limit_mb=2048 \
       -artifact_prefix="$build/crashes/$fuzzer-" "$corpus" "$seeds/$fuzzer" >"$log" 2>&1; then
    grep -E "^Done [0-9]+ runs" "$log" || tail -n 1 "$log"
    passed=$((passed + 1))
  else
    tail -n 40 "$log"
    echo "fuzz_$fuzzer failed; the input is in $build/crashes/"
    failed=$((failed + 1))
  fi
done

echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
