#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds with assertions on (no NDEBUG, Qt's asserts forced) and runs the text model, text area
# and window tests that way: the model checks its invariants after each edit of a small text,
# and the view's assertions fire in an automated run rather than in a user's hands.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash "$root/scripts/deps.sh" test
cmake --preset asserts >/dev/null
cmake --build --preset asserts --target core_tests window_test_programs
"$root/build/asserts/tests/core_tests"
ctest --preset asserts -j 2
