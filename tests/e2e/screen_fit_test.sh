#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real Quillmark on a 1366 x 768 laptop screen, in a real X server (Xvfb) with a real window
# manager that keeps a taskbar along the bottom (IceWM): started as a user starts it, the window
# with its frame lies inside the free area the window manager announces (_NET_WORKAREA), and a
# click on Salvar and then on Sair where they show on the screen saves and ends the program.
#
# Usage: screen_fit_test.sh <quillmark>. Exits 77 (skipped) without Xvfb, xdotool, xprop or IceWM.
set -euo pipefail
program="$1"
# shellcheck source=session_lib.sh
source "$(dirname "$0")/session_lib.sh"
prepare_test xprop icewm
wm_pid=""
extra_cleanup='[ -z "$wm_pid" ] || kill "$wm_pid" 2>/dev/null'

start_xvfb 1366x768
mkdir -p "$work/home"
HOME="$work/home" icewm >"$work/wm.log" 2>&1 &
wm_pid=$!
workarea() { xprop -root _NET_WORKAREA 2>/dev/null | grep -q '= '; }
wait_until 20 "the window manager's free area" workarea
read -r area_x area_y area_w area_h < <(xprop -root _NET_WORKAREA | sed -E 's/.*= ([0-9]+), ([0-9]+), ([0-9]+), ([0-9]+).*/\1 \2 \3 \4/')
log "free area: $area_w x $area_h at $area_x,$area_y"
[ "$area_h" -lt 768 ] || fail "the window manager keeps no taskbar: the free area is $area_w x $area_h"

mkdir -p "$folder/data/conf"  # not the first start: no box about made folders
(cd "$folder" && exec env XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb "$program" >"$work/program.log" 2>&1) &
program_pid=$!
wait_until 60 "the main window" find_main_window
frame_known() { xprop -id "$main_window" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '= '; }
wait_until 20 "the window's frame" frame_known
sleep 1  # the window manager's last move
# shellcheck disable=SC2034  # set by the eval
WINDOW="" WIDTH=0 HEIGHT=0 SCREEN=0
eval "$(xdotool getwindowgeometry --shell "$main_window")"
read -r left right top bottom < <(xprop -id "$main_window" _NET_FRAME_EXTENTS | sed -E 's/.*= ([0-9]+), ([0-9]+), ([0-9]+), ([0-9]+).*/\1 \2 \3 \4/')
log "window: $WIDTH x $HEIGHT at $X,$Y, frame $left $right $top $bottom"
[ "$WIDTH" -lt 1087 ] || fail "the window is $WIDTH x $HEIGHT: the design's size does not fit above the taskbar"
[ $((X - left)) -ge "$area_x" ] && [ $((Y - top)) -ge "$area_y" ] &&
  [ $((X + WIDTH + right)) -le $((area_x + area_w)) ] && [ $((Y + HEIGHT + bottom)) -le $((area_y + area_h)) ] ||
  fail "the window with its frame is not inside the free area"

# A place of the 1087 x 749 design on the screen, at the window's factor.
factor="$(awk -v w="$WIDTH" 'BEGIN { printf "%.6f", w / 1087 }')"
click_at() {
  xdotool mousemove --sync "$(awk -v p="$1" -v f="$factor" -v o="$X" 'BEGIN { printf "%d", o + p * f }')" \
    "$(awk -v p="$2" -v f="$factor" -v o="$Y" 'BEGIN { printf "%d", o + p * f }')" click 1
}
click_at 500 100  # note 1
xdotool type --delay 30 "laptop"
click_at 262 723  # Salvar, in the middle of its button
saved() { [ "$(cat "$folder/data/1.nfl" 2>/dev/null)" = "laptop" ]; }
wait_until 10 "Salvar to write note 1" saved
[ -z "${E2E_ARTIFACTS:-}" ] || { mkdir -p "$E2E_ARTIFACTS"; import -window root "$E2E_ARTIFACTS/laptop.png"; }
click_at 500 100
xdotool key End type --delay 30 " 2"
click_at 1032 723  # Sair
ended() { ! kill -0 "$program_pid" 2>/dev/null; }
wait_until 20 "Sair to end the program" ended
program_pid=""
[ "$(cat "$folder/data/1.nfl")" = "laptop 2" ] || fail "Sair did not write note 1: $(cat "$folder/data/1.nfl")"
log "passed"
