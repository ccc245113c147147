#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the program and its window tests with clang, every warning an error, under
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs the window, dialog and text area
# suites and one end-to-end session that way: the first report stops the program that made it.
# (The Qt-free core runs under both sanitizers in test-fuzz.sh.)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/sanitize"
bash "$root/scripts/deps.sh" test
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" --target quillmark desktop_stub window_test_programs
# Leaks are Qt's own at exit, not ours to find here.
export ASAN_OPTIONS=detect_leaks=0:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
ctest --test-dir "$build" -R '^(window_|dialogs_|textarea_|e2e_session$)' --output-on-failure -j 2
