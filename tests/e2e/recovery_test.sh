#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The recovery journal with the real Quillmark in a real X server (Xvfb), driven only through
# that server with xdotool, and stopped from outside as the system stops it:
#   1. Killed (SIGKILL) with unsaved text in note 3 and in the pad: the next start shows the one
#      box that names both areas, the areas show the text again while the stored files keep
#      their old bytes, and Sair writes the text and leaves no journal.
#   2. Asked to end (SIGTERM, SIGHUP, SIGINT) with unsaved text in note 3: the program writes
#      everything and ends by itself, with status 0 and no box, and leaves no journal.
#   3. Killed after a divider, a Salvar and more typing in note 1: the next start gives the
#      typing back into the note itself, and Sair writes it.
#   4. Killed right after a "Substituir tudo" in note 2 (Ctrl+R, the words, Ctrl+Alt+Enter): the
#      next start gives the replaced text back, and Sair writes it.
# Every step checks the exact bytes of the files in the working folder.
# Usage: recovery_test.sh <quillmark> <desktop_stub> <journal_replay> <message_box>.
# Exits 77 (skipped) without Xvfb or xdotool.
set -Eeuo pipefail

program="$(realpath "$1")"
stub="$(realpath "$2")"
replay="$(realpath "$3")"
message_box="$(realpath "$4")"
# shellcheck source=session_lib.sh
source "$(dirname "$0")/session_lib.sh"
prepare_test
# shellcheck source=recovery_lib.sh
source "$(dirname "$0")/recovery_lib.sh"
extra_cleanup='stop_reference'

# The environment of a Brazilian user's desktop (date dd/mm/yyyy, a 24-hour clock).
desktop_env=(env -u LC_ALL -u QT_SCALE_FACTOR LANG=C.UTF-8 LC_TIME=pt_BR.UTF-8 QT_QPA_PLATFORM=xcb
             XDG_RUNTIME_DIR="$work/runtime")

# Starts the program in the folder and waits for its window and the end of its start-up.
start_program() {
  (cd "$folder" && exec "${desktop_env[@]}" "$program" >>"$work/program.log" 2>&1) &
  program_pid=$!
  expect_main_window %d/%m/%Y
}

old_note3='Nota antiga\r\n'
old_pad='Pad antigo'
# Windows-1252: ã E3, à E0, ó F3, ç E7, á E1.
note3_text="${old_note3}Reuni\\343o \\340s 15h\\r\\nlevar o relat\\363rio"
pad_text="${old_pad}: convers\\343o e a\\347\\343o r\\341pida"

# --- 1. Killed with unsaved text ----------------------------------------------------------------

mkdir -p "$folder/data/conf"
# shellcheck disable=SC2059
printf "$old_note3" >"$folder/data/3.nfl"
# shellcheck disable=SC2059
printf "$old_pad" >"$folder/bkp_conversor.txt"

start_x
log "1. unsaved text in note 3 and in the pad, then SIGKILL"
start_program
expect_no_box "a folder with its stored files"
click_note 3
press ctrl+End
type_text "Reunião às 15h"
press Return
type_text "levar o relatório"
wait_until 20 "note 3's journal to hold the text" replays_to data/3.nfl "$note3_text"
notes_shot typed
tab_conversao
click 540 $((page_top + 330))
press ctrl+End
type_text ": conversão e ação rápida"
wait_until 20 "the pad's journal to hold the text" replays_to bkp_conversor.txt "$pad_text"
kill -KILL "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=""
expect_bytes data/3.nfl "$old_note3"
expect_bytes bkp_conversor.txt "$old_pad"

log "the next start: the box, the text back in its areas, the stored files as they were"
start_program
expect_box_text recovery-box "O Quillmark não foi fechado normalmente. O texto não salvo destas áreas foi recuperado: \
Conversão de texto, Anotação 3. Ele será gravado quando você salvar na página Anotações ou sair. O da \
Conversão de texto, quando você sair."
answer_box
expect_no_box "after the recovery message"
wait_until 10 "note 3 to show the recovered text" notes_as_in typed
expect_bytes data/3.nfl "$old_note3"
expect_bytes bkp_conversor.txt "$old_pad"
# Still unsaved: a second stop now would lose nothing either.
replays_to data/3.nfl "$note3_text" || fail "note 3's journal does not hold the recovered text"
replays_to bkp_conversor.txt "$pad_text" || fail "the pad's journal does not hold the recovered text"

log "Sair writes the recovered text"
toolbar_button sair
wait_program_end
expect_bytes data/3.nfl "$note3_text"
expect_bytes bkp_conversor.txt "$pad_text"
for n in 1 2 4 5 6 7 8; do expect_bytes data/$n.nfl ''; done
[ ! -e "$folder/data/recuperacao" ] || fail "data/recuperacao is still there after Sair"
expect_files bkp_conversor.txt data/{1,2,3,4,5,6,7,8}.nfl

# --- 2. Asked to end by a signal --------------------------------------------------------------

program_ended_or_box() { program_ended || box_shown; }
for signal in TERM HUP INT; do
  log "2. unsaved text in note 3, then SIG$signal"
  start_program
  expect_no_box "after a clean close"
  click_note 3
  press ctrl+End Return
  type_text "sinal $signal"
  note3_text+="\\r\\nsinal $signal"
  # The keys are in the program, not merely sent, when its journal holds them.
  wait_until 20 "note 3's journal to hold the text" replays_to data/3.nfl "$note3_text"
  kill -s "$signal" "$program_pid"
  wait_until 30 "the program to end" program_ended_or_box
  no_box_shown || fail "a box came up after SIG$signal"
  wait_program_end
  expect_bytes data/3.nfl "$note3_text"
  [ ! -e "$folder/data/recuperacao" ] || fail "a journal is left after SIG$signal"
  expect_files bkp_conversor.txt data/{1,2,3,4,5,6,7,8}.nfl  # and no session-end notice
  # Off note 3: xdotool's --sync waits for the pointer to move, and a move to where it already
  # is comes only after a long time-out.
  xdotool mousemove --sync 0 0
done
expect_bytes bkp_conversor.txt "$pad_text"

# --- 3. Killed after a divider and a Salvar ----------------------------------------------------

log "3. a divider in note 1, Salvar, more typing, then SIGKILL"
start_program
expect_no_box "after a clean close"
click_note 1
press ctrl+End
toolbar_button divide  # leaves the lone CR of CR CR LF, which reading the file back rewrites
toolbar_button salvar
wait_until 10 "Salvar to write note 1" test -s "$folder/data/1.nfl"
saved_note1="$(od -An -c "$folder/data/1.nfl")"
type_text "depois"
journal_holds_typing() { "$replay" "$folder/data/recuperacao/1.nfl.journal" "$folder/data/1.nfl" 2>/dev/null | grep -q depois; }
wait_until 20 "note 1's journal to hold the typing" journal_holds_typing
kill -KILL "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=""
start_program
expect_box_text divider-recovery-box "O Quillmark não foi fechado normalmente. O texto não salvo destas áreas foi \
recuperado: Anotação 1. Ele será gravado quando você salvar na página Anotações ou sair."
answer_box
expect_no_box "after the recovery message"
[ "$(od -An -c "$folder/data/1.nfl")" = "$saved_note1" ] || fail "note 1's file changed before Sair"
toolbar_button sair
wait_program_end
grep -q depois "$folder/data/1.nfl" || fail "Sair did not write the recovered typing into note 1"
[ -z "$(find "$folder/data" -name '*.recuperado-*')" ] || fail "the recovered text went to a copy"

# --- 4. Killed after a "Substituir tudo" -------------------------------------------------------

log "4. Substituir tudo in note 2, then SIGKILL"
old_note2='uma nota, outra nota\r\nnota'
replaced_note2='uma ideia, outra ideia\r\nideia'
# shellcheck disable=SC2059
printf "$old_note2" >"$folder/data/2.nfl"
start_program
expect_no_box "after a clean close"
click_note 2
press ctrl+r
type_text "NOTA"
press Tab
type_text "ideia"
press ctrl+alt+Return
wait_until 20 "note 2's journal to hold the replaced text" replays_to data/2.nfl "$replaced_note2"
kill -KILL "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=""
expect_bytes data/2.nfl "$old_note2"
start_program
expect_box_text replace-recovery-box "O Quillmark não foi fechado normalmente. O texto não salvo destas áreas foi \
recuperado: Anotação 2. Ele será gravado quando você salvar na página Anotações ou sair."
answer_box
expect_no_box "after the recovery message"
expect_bytes data/2.nfl "$old_note2"
toolbar_button sair
wait_program_end
expect_bytes data/2.nfl "$replaced_note2"
log "passed"
