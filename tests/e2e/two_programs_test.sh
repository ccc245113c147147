#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Two programs in one working folder, in a real X server (Xvfb) with a window manager (icewm) as
# users have one, through xdotool:
#   1. the second start shows one box captioned "Quillmark", ends when it is answered, leaves
#      every file as it was, and the first program's window then has the keyboard focus;
#   2. the first program killed (SIGKILL) leaves its lock file; the next start opens its window
#      all the same.
# Usage: two_programs_test.sh <quillmark>. Exits 77 (skipped) without Xvfb, xdotool, xprop or icewm.
set -Eeuo pipefail

program="$(realpath "$1")"
for tool in Xvfb xdotool xprop icewm; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

export LC_ALL=C
work="$(mktemp -d)"
folder="$work/folder"
mkdir -p "$folder/data/conf" "$work/runtime"
chmod 700 "$work/runtime"
xvfb_pid="" first_pid="" second_pid="" wm_pid=""

cleanup() {
  trap - ERR
  set +e
  local pid
  for pid in "$first_pid" "$second_pid" "$wm_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'fail "the command on line $LINENO failed"' ERR

fail() {
  echo "FAIL: $*" >&2
  cat "$work/program.log" >&2 2>/dev/null || true
  exit 1
}

wait_until() {  # <seconds> <what> <command...>
  local deadline=$((SECONDS + $1)) what=$2
  shift 2
  until "$@"; do
    [ $SECONDS -lt $deadline ] || fail "waited for $what"
    sleep 0.1
  done
}

start() {  # starts the program in the folder; its process id in $started
  (cd "$folder" && exec env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" "$program" >>"$work/program.log" 2>&1) &
  started=$!
}
visible_windows_of() { xdotool search --onlyvisible --pid "$1" 2>/dev/null || true; }
has_window() { [ -n "$(visible_windows_of "$1")" ]; }
ended() { ! kill -0 "$1" 2>/dev/null; }
lock_holder() { head -n1 "$folder/data/quillmark.lock" 2>/dev/null || true; }
holds_lock() { [ "$(lock_holder)" = "$1" ]; }
focused_on() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
state() { (cd "$folder" && find . -type f -printf '%p %s %T@ %C@\n' | sort && find . -type f -exec md5sum {} + | sort); }

: >"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_until 20 "Xvfb to start" grep -q . "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"
mkdir -p "$work/home"
HOME="$work/home" icewm >"$work/wm.log" 2>&1 &
wm_pid=$!
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_until 20 "the window manager" wm_ready

printf 'nota do primeiro' >"$folder/data/1.nfl"

echo "the first program"
start
first_pid=$started
wait_until 30 "the first program's window" has_window "$first_pid"
first_window="$(visible_windows_of "$first_pid" | head -n1)"
[[ "$(xdotool getwindowname "$first_window")" == "Quillmark   -   "* ]] || fail "the first window is not the main window"
wait_until 30 "the first program to own the folder" holds_lock "$first_pid"
before="$(state)"
xdotool mousemove --sync 0 0  # away from the first window: the focus cannot follow the pointer there

echo "the second program in the same folder"
start
second_pid=$started
wait_until 30 "the second program's box" has_window "$second_pid"
box="$(visible_windows_of "$second_pid")"
[ "$(wc -l <<<"$box")" -eq 1 ] || fail "the second program shows more than one window"
[ "$(xdotool getwindowname "$box")" = "Quillmark" ] || fail "the second program shows no box captioned Quillmark"
wait_until 30 "the box to have the focus" focused_on "$box"
xdotool windowfocus --sync "$box" key Return
wait_until 30 "the second program to end" ended "$second_pid"
status=0
wait "$second_pid" || status=$?
second_pid=""
[ "$status" -eq 0 ] || fail "the second program ended with status $status"
wait_until 30 "the first window to have the focus" focused_on "$first_window"
[ "$(state)" = "$before" ] || fail "the second program changed the folder"

echo "the first program killed; the next start"
kill -9 "$first_pid"
wait "$first_pid" 2>/dev/null || true
first_pid=""
[ -f "$folder/data/quillmark.lock" ] || fail "the killed program left no lock file"
start
second_pid=$started
wait_until 30 "the next program to own the folder" holds_lock "$second_pid"
wait_until 30 "the next program's window" has_window "$second_pid"
next_window="$(visible_windows_of "$second_pid" | head -n1)"
[[ "$(xdotool getwindowname "$next_window")" == "Quillmark   -   "* ]] || fail "the next start shows no main window"
echo "PASS"
