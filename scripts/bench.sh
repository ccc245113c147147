#!/usr/bin/env bash
# Builds the benchmarks and prints the whole-program table (start-up, first display of a page, the
# heavy commands, memory) beside a bare Qt program; the table also goes to build/bench/results.md.
# Arguments go to bench/run_benchmarks.py, e.g. --sizes 1,10 --runs 3.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh bench
cmake --preset bench >/dev/null
cmake --build --preset bench --target startup_probe bare_viewer make_bench_data

python3 bench/run_benchmarks.py --bin build/bench/bench --work build/bench/whole \
  --out build/bench/results.md "$@"
