#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Three sessions of one user with the real Quillmark in a real X server (Xvfb), driven only
# through that server with xdotool: clicks at the controls' places, double-clicks, typing and
# Return on message boxes. Between the steps and at the end it checks the exact bytes of every
# file in the working folder.
#   1. First run in an empty folder: the one-time message; note 3 opened in the editor, typed
#      into, a divider, Salvar (with its picture), the editor closed, Salvar no histórico, Sair.
#   2. The pad: a file opened by a double-click through the file dialog, then the name of a
#      file that is not there (the error box; the pad keeps the file's text), typing, upper
#      case, Salvar (texto.txt and its message); the settings panel: a divider text, OK; Sair.
#   3. After the restart: a divider in note 5 uses the stored text; Minimizar and back from the
#      taskbar; typing in note 1; Sair.
# Usage: session_test.sh <quillmark> <desktop_stub>. Exits 77 (skipped) without Xvfb or xdotool.
set -Eeuo pipefail

program="$(realpath "$1")"
stub="$(realpath "$2")"
# shellcheck source=session_lib.sh
source "$(dirname "$0")/session_lib.sh"
prepare_test

# Starts the program in the folder, as a Brazilian user's desktop would (date dd/mm/yyyy and a
# 24-hour clock), and waits for its window and the end of its start-up (the caption and date).
start_program() {
  (cd "$folder" && exec env -u LC_ALL -u QT_SCALE_FACTOR LANG=C.UTF-8 LC_TIME=pt_BR.UTF-8 \
     QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" "$program" >>"$work/program.log" 2>&1) &
  program_pid=$!
  expect_main_window %d/%m/%Y
}

note3_text='Lista de compras\r\n- p\343o e caf\351\r\n'  # Windows-1252: ã E3, é E9

# --- Session 1: first run, the typical sequence ----------------------------------------------

start_x
log "session 1: first run in an empty folder"
start_program
answer_box  # "Pastas de instalação criadas com sucesso!"
[ -d "$folder/data/conf" ] || fail "data/conf was not created"
expect_no_box "after the first-run message"

log "note 3 in the editor: typing, a divider, Salvar"
double_click_note 3
wait_until 5 "switcher button 3 to turn red" switcher_red 3
for n in 1 2 4 5 6 7 8; do switcher_not_red $n || fail "switcher button $n is red"; done
type_text "Lista de compras"
press Return
type_text "- pão e café"
toolbar_button divide
toolbar_button salvar
wait_until 3 "the Salvo! picture" panel_shown
wait_until 3 "the Salvo! picture to go" panel_hidden
# The editor holds the divider's lone CR; writing back rewrites it as a line break.
wait_bytes data/3.nfl "$note3_text%s\r\n\r\n" "$dashes"
for n in 1 2 4 5 6 7 8; do expect_bytes data/$n.nfl ''; done

log "the editor closed by a double-click; Salvar no histórico"
close_editor_and_save_to_history

check_history '' "$note3_text%s\r\n\r\n" "$dashes"

log "Sair"
toolbar_button sair
wait_program_end
expect_files bkp_conversor.txt data/{1,2,3,4,5,6,7,8}.nfl data/hist.nfl
expect_bytes bkp_conversor.txt ''
expect_bytes data/3.nfl "$note3_text%s\r\n\r\n" "$dashes"
check_history '' "$note3_text%s\r\n\r\n" "$dashes"

# --- Session 2: the pad and the settings ----------------------------------------------------

log "session 2: a file opened into the pad, typing, upper case"
# The user's own file, in UTF-8 behind its mark and with LF line breaks.
carta='\357\273\277Ata da reuni\303\243o de segunda-feira\nPauta: f\303\251rias'
# shellcheck disable=SC2059
printf "$carta" >"$folder/carta.txt"
start_program
expect_no_box "the folders were there already"
tab_conversao
double_click 540 $((page_top + 330))  # the system's file dialog
file_dialog() { windows_named '^(Abrir|Open)$'; }  # "Open" where Qt's translations are missing
dialog_shown() { [ -n "$(file_dialog)" ]; }
wait_until 10 "the file dialog" dialog_shown
xdotool windowfocus --sync "$(file_dialog)"
type_text "carta.txt"
press Return
dialog_gone() { [ -z "$(file_dialog)" ]; }
wait_until 10 "the file dialog to close" dialog_gone

log "a name of a file that is not there: the dialog takes it, the error box, the pad keeps its text"
double_click 540 $((page_top + 330))
wait_until 10 "the file dialog" dialog_shown
xdotool windowfocus --sync "$(file_dialog)"
type_text "nao-existe.txt"
press Return
wait_until 10 "the file dialog to take the name" dialog_gone
answer_box  # Cannot open file ".../nao-existe.txt". No such file or directory.
[ ! -e "$folder/nao-existe.txt" ] || fail "a failed open created the file"
press ctrl+End Return
type_text "itens aprovados: 3"
toolbar_button maiusculo
toolbar_button salvar  # no path set: texto.txt beside the data folder, and a message
answer_box             # "Arquivo salvo na mesma pasta do aplicativo!"
# Windows-1252 and CR LF now; ã and é are no ASCII letters.
pad_text='ATA DA REUNI\343O DE SEGUNDA-FEIRA\r\nPAUTA: F\351RIAS\r\nITENS APROVADOS: 3'
expect_bytes texto.txt "$pad_text"

log "the settings panel: a divider text, OK"
toolbar_button configuracoes
click_settings 183 158  # texto_divisor
type_text "==== fim ===="
click_settings 186 312  # ok_conf
wait_bytes data/conf/split.dat '==== fim ===='
wait_bytes data/conf/restore.dat 'n'
toolbar_button sair
wait_program_end
expect_bytes bkp_conversor.txt "$pad_text"

# --- Session 3: the stored divider, minimizing and coming back ------------------------------

log "session 3: a divider in note 5 with the stored divider text"
start_program
expect_no_box "the folders were there already"
click_note 5
type_text "Ligar para o dentista"
toolbar_button divide

log "Minimizar, and back from the taskbar"
page_shot() { import -window root -crop 1087x${toolbar}+$X+$Y "$work/$1.png"; }
page_shot before
toolbar_button minimizar
main_hex=$(printf '0x%x' "$main_window")
wait_until 10 "the window to be iconified" grep -qx "iconified $main_hex" "$work/stub.log"
main_window_gone() { [ -z "$(windows_named '^Quillmark   -   ')" ]; }
wait_until 10 "the window to leave the screen" main_window_gone
xdotool windowmap --sync "$main_window"
wait_until 10 "the window to be restored" grep -qx "restored $main_hex" "$work/stub.log"
xdotool windowfocus --sync "$main_window"
same_page() {  # the same content as before; the text caret may blink
  page_shot after
  local differing
  differing=$(compare -metric AE -fuzz 10% "$work/before.png" "$work/after.png" null: 2>&1 || true)
  [ "${differing%% *}" -le 60 ] 2>/dev/null
}
wait_until 10 "the window to show its pages as before" same_page
click 30 $((page_top + 3 + 80))  # note 1, a strip beside the wide note 5 of its row
type_text "Depois de restaurar"
toolbar_button sair
wait_program_end

# --- Every stored file ----------------------------------------------------------------------

log "the stored files"
expect_files bkp_conversor.txt texto.txt carta.txt data/{1,2,3,4,5,6,7,8}.nfl data/hist.nfl \
  data/conf/split.dat data/conf/restore.dat
expect_bytes carta.txt "$carta"
expect_bytes data/1.nfl 'Depois de restaurar'
expect_bytes data/3.nfl "$note3_text%s\r\n\r\n" "$dashes"
# A divider typed into a note keeps its closing line of one lone CR.
expect_bytes data/5.nfl 'Ligar para o dentista\r\n==== fim ====\r\n\r'
for n in 2 4 6 7 8; do expect_bytes data/$n.nfl ''; done
check_history '' "$note3_text%s\r\n\r\n" "$dashes"
expect_bytes bkp_conversor.txt "$pad_text"
expect_bytes texto.txt "$pad_text"
expect_bytes data/conf/split.dat '==== fim ===='
expect_bytes data/conf/restore.dat 'n'
log "passed"
