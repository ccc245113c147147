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
targets=(core_tests textarea_tests textarea_random_tests dialogs_tests)
for t in start editing notes history pad recovery accessibility find scale screens fonts; do targets+=("window_${t}_tests"); done
cmake --build --preset asserts --target "${targets[@]}"
"$root/build/asserts/tests/core_tests"
ctest --preset asserts -j 2
