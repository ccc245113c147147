#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real Quillmark as a client of a real X session manager (xsm) in a real X server (Xvfb),
# driven only through that server with xdotool, with one note whose file cannot be written:
#   1. The user ends the session with xsm's Shutdown (save type Both, interaction Any): the
#      program ends by itself, with status 0 and no box; data/aviso.txt names the note that
#      failed, its journal keeps the typed text, the other notes are written; the saved session
#      restarts the program by its absolute path in its own folder.
#   2. The session restored by xsm from another folder: the program starts in its own folder
#      (its notes, the recovered text and the notice about the failed note; no first-run
#      message, no data folder where xsm runs).
#   3. The system ends that session (SIGTERM to xsm: save type Local, fast, no interaction):
#      again the program ends without any box, and writes what it can.
# The note is made unwritable even for root where the system allows: as root, immutable
# (chattr +i, the rename over it fails with EPERM); otherwise no write bit (the program refuses
# to replace a read-only file, whoever runs it).
# Usage: xsm_session_test.sh <quillmark> <desktop_stub> <journal_replay> <message_box>.
# Exits 77 (skipped) without Xvfb, xdotool, xsm, iceauth, xwininfo or xprop.
set -Eeuo pipefail

program="$(realpath "$1")"
stub="$(realpath "$2")"
replay="$(realpath "$3")"
message_box="$(realpath "$4")"
# shellcheck source=session_lib.sh
source "$(dirname "$0")/session_lib.sh"
prepare_test xsm iceauth xwininfo xprop
session_home="$work/home"      # the user's home, where xsm keeps its sessions
first_folder="$work/desktop"   # where xsm runs for the first session
second_folder="$work/restored" # ... and for the restored one
mkdir -p "$folder/data/conf" "$session_home" "$first_folder" "$second_folder"
xsm_pid="" immutable=""
# shellcheck source=recovery_lib.sh
source "$(dirname "$0")/recovery_lib.sh"
stop_xsm() {
  stop_reference
  if [ -n "$xsm_pid" ]; then
    kill "$xsm_pid" 2>/dev/null
    wait "$xsm_pid" 2>/dev/null
  fi
  [ -z "$immutable" ] || chattr -i "$immutable"  # else it could not be removed
}
extra_cleanup='stop_xsm'
trap 'exit 1' TERM INT HUP  # the cleanup still runs: an immutable file is left nowhere

# A Brazilian user's desktop (date dd/mm/yyyy, a 24-hour clock): the session manager's
# clients inherit it.
desktop_env=(env -u LC_ALL -u QT_SCALE_FACTOR -u SESSION_MANAGER LANG=C.UTF-8 LC_TIME=pt_BR.UTF-8
             QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" HOME="$session_home"
             ICEAUTHORITY="$work/runtime/ICEauthority")

# start_xsm <folder> [xsm options...]: the session manager, run in that folder. Its output,
# and that of the clients it restarts, goes to the program's log.
start_xsm() {
  local where=$1
  shift
  (cd "$where" && exec "${desktop_env[@]}" xsm -verbose "$@" >>"$work/program.log" 2>&1) &
  xsm_pid=$!
}
xsm_ended() { ! kill -0 "$xsm_pid" 2>/dev/null; }
wait_xsm_end() {
  wait_until 60 "the session manager to end" xsm_ended
  wait "$xsm_pid" 2>/dev/null || true
  xsm_pid=""
}

# The program's window once up; the program is a child of the session, not of this script.
expect_session_program() {
  expect_main_window %d/%m/%Y
  program_pid="$(xdotool getwindowpid "$main_window")"
}

# The program ends by itself, and no box comes up on the way.
expect_silent_end() {
  local deadline=$((SECONDS + 60))
  until program_ended; do
    no_box_shown || fail "a box came up at the end of the session ($1)"
    [ $SECONDS -lt $deadline ] || fail "waited 60s for the program to end ($1)"
    sleep 0.1
  done
  program_pid=""
  [ -z "$(windows_named '^Quillmark')" ] || fail "a window of the program is left ($1)"
}

# Return on the one box, which another follows at once.
answer_box_before_another() {
  local box
  box="$(boxes)"
  xdotool windowfocus --sync "$box" key Return
  box_gone() { ! windows_named '^Quillmark$' | grep -qx "$box"; }
  wait_until 20 "the message box to close" box_gone
}

# --- xsm's windows ---------------------------------------------------------------------------

# xsm draws with Athena widgets: each an X window of its own, without a name. The widgets of
# one of its windows, "x y width height" on the screen, top to bottom and left to right.
xsm_widgets() {
  xwininfo -tree -id "$1" | awk '
    match($0, /^ */) && RLENGTH == 8 && $1 ~ /^0x/ {
      split($(NF - 1), size, /[x+]/); split($NF, place, "+")
      print place[2], place[3], size[1], size[2]
    }' | sort -k2,2n -k1,1n
}
# click_widget <window> <n>: a click in the middle of its n-th widget.
click_widget() {
  local x y w h
  read -r x y w h < <(xsm_widgets "$1" | sed -n "$2p")
  [ -n "$h" ] || fail "window $1 has no widget $2"
  xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click 1
}
# The menu a menu button pops up: an override-redirect window on the screen.
popup_menu() {
  local id
  for id in $(xwininfo -root -children | awk '$1 ~ /^0x/ { print $1 }'); do
    xwininfo -id "$id" >"$work/window" 2>/dev/null || continue
    if grep -q 'Map State: IsViewable' "$work/window" && grep -q 'Override Redirect State: yes' "$work/window"; then
      echo "$id"
    fi
  done
}
menu_shown() { [ -n "$(popup_menu)" ]; }

# xsm's Shutdown "with Checkpoint", with the session named <name>, save type Both and
# interaction Any: what a user picks to end the session and keep it.
xsm_shutdown() {
  local name=$1 main
  xsm_shown() { [ -n "$(windows_named '^xsm: ')" ]; }
  wait_until 20 "xsm's window" xsm_shown
  main="$(windows_named '^xsm: ' | head -n1)"
  # Its buttons: Client List, Session Log / Checkpoint, Shutdown. A menu button opens its menu
  # while pressed, and the entry under the pointer at the release is chosen.
  local x y w h
  read -r x y w h < <(xsm_widgets "$main" | sed -n 4p)
  xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) mousedown 1
  wait_until 10 "xsm's Shutdown menu" menu_shown
  # shellcheck disable=SC2034  # set by the eval, as are X, Y, WIDTH and HEIGHT
  local WINDOW X Y WIDTH HEIGHT SCREEN
  eval "$(xdotool getwindowgeometry --shell "$(popup_menu | head -n1)")"
  xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 4)) mouseup 1  # "with Checkpoint", of two
  dialog_shown() { [ -n "$(windows_named '^Shutdown$')" ]; }
  wait_until 10 "xsm's Shutdown dialog" dialog_shown
  local dialog
  dialog="$(windows_named '^Shutdown$' | head -n1)"
  # Session name [field] / Save Type Local Global Both / Interact Style None Errors Any /
  # Shutdown Help Cancel
  # A click on the chosen one of a row would unchoose it (and xsm then crashes on Shutdown): the
  # choice goes elsewhere first.
  click_widget "$dialog" 5   # Global
  click_widget "$dialog" 6   # Both
  click_widget "$dialog" 8   # None
  click_widget "$dialog" 10  # Any
  click_widget "$dialog" 2
  xdotool windowfocus --sync "$dialog"
  xdotool key ctrl+a ctrl+k  # the field's text, if any, goes
  xdotool type "$name"
  click_widget "$dialog" 11  # Shutdown
}

# --- The folder: one note that cannot be written ---------------------------------------------

protected='Nota protegida\r\n'
# shellcheck disable=SC2059
printf "$protected" >"$folder/data/2.nfl"
if [ "$(id -u)" -eq 0 ] && command -v chattr >/dev/null && chattr +i "$folder/data/2.nfl" 2>/dev/null; then
  immutable="$folder/data/2.nfl"
  reason='Operation not permitted'
else
  chmod 0444 "$folder/data/2.nfl"
  reason='Permission denied'
fi
full_folder="$(realpath "$folder")"
notice_text="Quando a sess\\343o do sistema foi encerrada, o Quillmark n\\343o conseguiu gravar:\\r\\n\
Cannot create file \"$full_folder/data/2.nfl\". $reason."
notice_box="Quando a sessão do sistema foi encerrada, o Quillmark não conseguiu gravar:
Cannot create file \"$full_folder/data/2.nfl\". $reason."

# The session's first client: the program, started in its folder as a desktop's menu would.
cat >"$work/start-quillmark" <<EOF
#!/bin/sh
cd '$folder' || exit 1
'$program' >>'$work/program.log' 2>&1
echo \$? >'$work/status'
EOF
chmod +x "$work/start-quillmark"
echo "$work/start-quillmark" >"$session_home/.xsmstartup"

# --- 1. The user ends the session --------------------------------------------------------------

start_x
log "1. xsm starts the program; typing into notes 1 and 2"
start_xsm "$first_folder"
expect_session_program
# A client of the session marks its windows with the id the session manager gave it.
leader="$(xprop -id "$main_window" WM_CLIENT_LEADER | awk '{ print $NF }')"
xprop -id "$leader" SM_CLIENT_ID | grep -q '= "' || fail "the program did not join the session"
expect_no_box "a folder with its stored files"
click_note 1
type_text "Nota um: reunião"
click_note 2
press ctrl+End
type_text "pedir orçamento"
note1_text='Nota um: reuni\343o'
note2_text="${protected}pedir or\\347amento"
wait_until 20 "note 1's journal" replays_to data/1.nfl "$note1_text"
wait_until 20 "note 2's journal" replays_to data/2.nfl "$note2_text"
notes_shot typed

log "xsm's Shutdown"
xsm_shutdown quillmark
expect_silent_end "xsm's Shutdown"
wait_until 10 "the program's exit status" test -s "$work/status"
[ "$(cat "$work/status")" = 0 ] || fail "the program ended with status $(cat "$work/status")"
wait_xsm_end
expect_bytes data/1.nfl "$note1_text"
expect_bytes data/2.nfl "$protected"
expect_bytes data/aviso.txt "$notice_text"
replays_to data/2.nfl "$note2_text" || fail "note 2's journal does not hold its text"
for n in 3 4 5 6 7 8; do expect_bytes data/$n.nfl ''; done
expect_bytes bkp_conversor.txt ''
expect_files bkp_conversor.txt data/{1,2,3,4,5,6,7,8}.nfl data/aviso.txt data/recuperacao/2.nfl.journal
[ -z "$(ls -A "$first_folder")" ] || fail "something was written where xsm ran: $(ls -A "$first_folder")"

# The saved session restarts the program where it keeps its notes, by a path that holds there.
session_file="$session_home/.XSM-quillmark"
[ -f "$session_file" ] || fail "xsm saved no session"
property() {  # the values of a client's property in the session file, one a line
  awk -v name="$1" '$0 == name { getline; found = 1; next } found && /^\t/ { print substr($0, 2); next } { found = 0 }' \
    "$session_file"
}
[ "$(property CurrentDirectory)" = "$full_folder" ] ||
  fail "the session keeps the folder '$(property CurrentDirectory)', not $full_folder"
[ "$(property RestartCommand | head -n1)" = "$program" ] ||
  fail "the session restarts '$(property RestartCommand | head -n1)', not $program"

# --- 2. The session restored, from another folder ----------------------------------------------

log "2. the session restored by xsm in another folder"
start_xsm "$second_folder" -session quillmark
expect_session_program
[ "$(realpath "/proc/$program_pid/cwd")" = "$full_folder" ] || fail "the program runs in $(realpath "/proc/$program_pid/cwd")"
expect_box_text restored-recovery-box "O Quillmark não foi fechado normalmente. O texto não salvo destas áreas foi \
recuperado: Anotação 2. Ele será gravado quando você salvar na página Anotações ou sair."
answer_box_before_another
expect_box_text --error restored-notice-box "$notice_box"
answer_box
expect_no_box "after the notice"  # nor "Pastas de instalação criadas com sucesso!"
wait_until 10 "the notes to show their text" notes_as_in typed
[ -z "$(ls -A "$second_folder")" ] || fail "something was written where xsm ran: $(ls -A "$second_folder")"
[ ! -e "$folder/data/aviso.txt" ] || fail "the notice is still there once shown"

# --- 3. The system ends the session --------------------------------------------------------------

log "3. more typing in note 1; the system ends the session (SIGTERM to xsm)"
click_note 1
press ctrl+End
type_text " adiada"
note1_text+=' adiada'
wait_until 20 "note 1's journal" replays_to data/1.nfl "$note1_text"
kill -TERM "$xsm_pid"
expect_silent_end "the system's end of the session"
wait_xsm_end
expect_bytes data/1.nfl "$note1_text"
expect_bytes data/2.nfl "$protected"
expect_bytes data/aviso.txt "$notice_text"
replays_to data/2.nfl "$note2_text" || fail "note 2's journal does not hold its text"
expect_files bkp_conversor.txt data/{1,2,3,4,5,6,7,8}.nfl data/aviso.txt data/recuperacao/2.nfl.journal
[ -z "$(ls -A "$second_folder")" ] || fail "something was written where xsm ran: $(ls -A "$second_folder")"
log "passed"
