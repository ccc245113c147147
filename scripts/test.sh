#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Quillmark with its tests and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

bash "$root/scripts/deps.sh" test
cd "$root"
cmake --preset default >/dev/null
cmake --build --preset default
ctest --preset default
# Further suites that need their own build (other compilers, other platforms).
for suite in "$root"/scripts/test-*.sh; do
  [ -e "$suite" ] || continue
  echo "== $(basename "$suite")"
  bash "$suite"
done
