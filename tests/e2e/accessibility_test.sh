#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A text area as a screen reader hears it: a real AT-SPI client (pyatspi) on a D-Bus session of
# its own, listening to a program that holds a text area on a real X server (Xvfb) while keys
# typed with xdotool insert, delete, cut, paste over a selection and select with Shift and the
# arrows (accessibility_client.py says what it expects of each).
#
# Usage: accessibility_test.sh <accessible_area> <accessibility_client.py>. Exits 77 (skipped)
# without Xvfb, xdotool, dbus-run-session or Debian's Python with pyatspi.
set -euo pipefail
program="$1" client="$2"
# shellcheck source=session_lib.sh
source "$(dirname "$0")/session_lib.sh"
prepare_test dbus-run-session
# Debian's Python, which has Debian's pyatspi, whatever python3 comes first on the PATH.
python=/usr/bin/python3
"$python" -c 'import pyatspi' 2>/dev/null || { echo "SKIP: pyatspi is not installed (python3-pyatspi)"; exit 77; }

start_xvfb 800x600
: >"$work/program.log"
# The accessibility bus and its registry start inside the session, on its first use; Qt speaks
# to it without a desktop's setting that a screen reader runs.
XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
  dbus-run-session -- "$python" "$client" "$program" "$work/program.log" ||
  fail "the screen reader's client did not hear what it expected"
log "every change heard as expected"
