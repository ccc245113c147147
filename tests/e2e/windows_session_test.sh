#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A session with the real Windows Quillmark under Wine, in a real X server (Xvfb), driven only
# through that server with xdotool, as a Brazilian user of Windows: first run in an empty folder;
# note 3 opened in the editor and typed into (ASCII, a Portuguese letter, then a ł, which the
# Western code page lacks), a divider, Salvar, Salvar no histórico, Sair. Then the exact bytes of
# every file (the notes in Windows-1252 through the Windows platform layer, or UTF-8 behind its
# mark where Windows-1252 cannot hold the text), the stamp in the region's dd/MM/yyyy HH:mm:ss,
# the window's icon and the icon in the notification area.
# Usage: windows_session_test.sh <quillmark.exe> <desktop_stub.cpp>. Runs in the environment of
# scripts/test-windows.sh: WINEPREFIX (a prefix made already, copied here) and LOCPATH (with
# pt_BR.UTF-8). Exits 77 (skipped) without Xvfb, xdotool or Wine.
set -Eeuo pipefail

program="$(realpath "$1")"
stub_source="$(realpath "$2")"

for tool in Xvfb xdotool wine xprop; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
for tool in import compare c++; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (bash scripts/deps.sh windows)"; exit 1; }
done
[ -f "${WINEPREFIX:-}/system.reg" ] || { echo "FAIL: WINEPREFIX is no Wine prefix (run scripts/test-windows.sh)"; exit 1; }

export LC_ALL=C  # byte-wise text handling in this script
work="$(mktemp -d)"
folder="$work/folder"  # the program's working folder
mkdir -p "$folder"
stub="$work/desktop_stub"
# shellcheck source=session_lib.sh
source "$(dirname "$0")/session_lib.sh"
trap cleanup EXIT
trap 'fail "the command on line $LINENO failed"' ERR

# A Wine of the session's own: a copy of the prefix, so its server, its desktop process (which
# holds the notification area) and its region belong to this display alone.
cp -a "$WINEPREFIX" "$work/wineprefix"
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all
stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
extra_cleanup=stop_wine

c++ -O1 -o "$stub" "$stub_source" -lX11 || fail "the desktop stand-in does not build"

# The program in the folder, as Wine starts it for a user whose region is Brazil.
start_program() {
  (cd "$folder" && exec env LC_ALL=pt_BR.UTF-8 wine "$program" >>"$work/program.log" 2>&1) &
  program_pid=$!
  expect_main_window %d/%m/%Y
}

note3_ansi='Lista de compras\r\n- caf\351 com Pawe'  # the letters typed, in Windows-1252
note3_utf8='Lista de compras\r\n- caf\303\251 com Pawe'   # the same in UTF-8
utf8_mark='\357\273\277'

# A Brazilian keyboard (ABNT2): é is dead acute, then e. The desktop stand-in puts the ł, which
# the layout lacks, on a spare key.
x_layout="-layout br -variant abnt2"
start_x --tray
log "first run in an empty folder"
start_program
answer_box  # "Pastas de instalação criadas com sucesso!"
[ -d "$folder/data/conf" ] || fail "data/conf was not created"
expect_no_box "after the first-run message"

log "the window's icon"
# Wine hands the window's icon to X as _NET_WM_ICON: 16 x 16 at least, with pixels that are not
# all transparent.
has_icon() {
  local icon
  icon="$(xprop -id "$main_window" -notype -f _NET_WM_ICON 32c _NET_WM_ICON 2>/dev/null | head -c 4000)"
  [[ $icon =~ _NET_WM_ICON\ =\ ([0-9]+),\ ([0-9]+),(.*)$ ]] && [ "${BASH_REMATCH[1]}" -ge 16 ] &&
    grep -qE '[1-9]' <<<"${BASH_REMATCH[3]}"
}
wait_until 10 "the window's icon" has_icon

log "note 3 in the editor: typing, a divider, Salvar"
double_click_note 3
wait_until 10 "switcher button 3 to turn red" switcher_red 3
type_text "Lista de compras"
press Return
type_text "- caf"
# Wine 8 takes the first letter that X's input method gives it right, and repeats that letter
# for every later one (a composed é, then ç, gives éé); so the session types one such letter.
xdotool key --delay 80 dead_acute e
type_text " com Pawe"
[ -z "${QUILLMARK_SCREENSHOTS:-}" ] || import -window root -crop 1087x749+$X+$Y "$QUILLMARK_SCREENSHOTS/editor.png"
toolbar_button divide
toolbar_button salvar
wait_until 5 "the Salvo! picture" panel_shown
wait_until 5 "the Salvo! picture to go" panel_hidden
# Windows-1252 holds the text so far; the divider's lone CR is written as a line break.
wait_bytes data/3.nfl "$note3_ansi\r\n%s\r\n\r\n" "$dashes"
for n in 1 2 4 5 6 7 8; do expect_bytes data/$n.nfl ''; done

log "a letter the code page lacks: Salvar stores the note in UTF-8 behind its mark"
press ctrl+End
type_text "ł"
toolbar_button salvar
wait_bytes data/3.nfl "$utf8_mark$note3_utf8\r\n%s\r\n\r\n\305\202" "$dashes"
wait_until 5 "the Salvo! picture to go" panel_hidden

log "the editor closed by a double-click; Salvar no histórico"
close_editor_and_save_to_history
check_history "$utf8_mark" "$note3_utf8\r\n%s\r\n\r\n\305\202\r\n" "$dashes"

log "Minimizar: the window goes to the notification area, and its icon brings it back"
toolbar_button minimizar
main_window_gone() { [ -z "$(windows_named '^Quillmark   -   ')" ]; }
wait_until 20 "the window to leave the screen" main_window_gone
wait_until 20 "an icon in the notification area" grep -q '^docked ' "$work/stub.log"
tray_colours() {  # colours in the docked icon's 32 x 32 frame at the top right of the screen
  import -window root -crop 32x32+1240+8 -depth 8 rgb:- | od -An -v -tu1 -w3 | sort -u | wc -l
}
tray_drawn() { [ "$(tray_colours)" -gt 8 ]; }
wait_until 10 "the icon in the notification area to be drawn" tray_drawn
[ -z "${QUILLMARK_SCREENSHOTS:-}" ] || import -window root -crop 48x48+1232+0 "$QUILLMARK_SCREENSHOTS/tray.png"
xdotool mousemove --sync 1256 24 click --repeat 2 --delay 60 1
wait_until 20 "the window to come back" find_main_window

log "Sair"
toolbar_button sair
wait_program_end
expect_files bkp_conversor.txt data/{1,2,3,4,5,6,7,8}.nfl data/hist.nfl
expect_bytes bkp_conversor.txt ''
expect_bytes data/3.nfl "$utf8_mark$note3_utf8\r\n%s\r\n\r\n\305\202" "$dashes"
for n in 1 2 4 5 6 7 8; do expect_bytes data/$n.nfl ''; done
check_history "$utf8_mark" "$note3_utf8\r\n%s\r\n\r\n\305\202\r\n" "$dashes"
log "passed"
