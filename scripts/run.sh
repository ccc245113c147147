#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Quillmark and starts it in the current folder (its "data" folder lives there).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

bash "$root/scripts/deps.sh" build
cmake --preset default -S "$root" >/dev/null
cmake --build --preset default --target quillmark

program="$root/build/default/src/quillmark"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program"
fi
echo "There is no display here: Quillmark runs on a virtual screen (Xvfb) that nobody can see."
echo "Set DISPLAY to a real display to use it. Stop it with Ctrl+C."
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$program"
