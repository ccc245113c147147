#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the benchmarks and prints the goals and the whole-program tables (start-up, first display
# of a page, keystrokes, the heavy commands, one long line, memory) beside a bare Qt program; the
# tables also go to build/bench/results.md. Arguments go to bench/run_benchmarks.py, e.g.
# --sizes 1,10 --runs 3.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh bench
cmake --preset bench >/dev/null
cmake --build --preset bench --target startup_probe bare_viewer make_bench_data long_line_probe fresh_memory

python3 bench/run_benchmarks.py --bin build/bench/bench --work build/bench/whole \
  --out build/bench/results.md "$@"
