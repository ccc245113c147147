#!/usr/bin/env bash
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

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
for tool in import compare; do
  command -v "$tool" >/dev/null || { echo "FAIL: ImageMagick's $tool is missing (bash scripts/deps.sh test)"; exit 1; }
done

export LC_ALL=C  # byte-wise text handling in this script
work="$(mktemp -d)"
folder="$work/folder"  # the program's working folder
mkdir -p "$folder" "$work/runtime"
chmod 700 "$work/runtime"
started_at=$SECONDS
xvfb_pid="" stub_pid="" program_pid=""

# --- Plumbing -------------------------------------------------------------------------------

log() { echo "[$((SECONDS - started_at))s] $*"; }

cleanup() {
  trap - ERR
  set +e
  local pid
  for pid in "$program_pid" "$stub_pid" "$xvfb_pid"; do
    if [ -n "$pid" ]; then
      kill "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
    fi
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'fail "the command on line $LINENO failed"' ERR

fail() {
  echo "FAIL: $*" >&2
  if [ -n "${E2E_ARTIFACTS:-}" ]; then
    mkdir -p "$E2E_ARTIFACTS"
    import -window root "$E2E_ARTIFACTS/failure.png" 2>/dev/null || true
    cp "$work/program.log" "$E2E_ARTIFACTS/" 2>/dev/null || true
    rm -rf "$E2E_ARTIFACTS/folder" && cp -r "$folder" "$E2E_ARTIFACTS/folder"
    echo "The screen, the program's output and its folder are in $E2E_ARTIFACTS" >&2
  fi
  echo "--- program output" >&2
  cat "$work/program.log" >&2 2>/dev/null || true
  echo "--- desktop stand-in output" >&2
  cat "$work/stub.log" >&2 2>/dev/null || true
  exit 1
}

# wait_until <seconds> <what> <command...>: polls the command until it succeeds.
wait_until() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ $SECONDS -lt $deadline ] || fail "waited ${seconds}s for $what"
    sleep 0.1
  done
}

# Visible windows whose name matches an extended regular expression.
windows_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; }

# --- The X server and the program -----------------------------------------------------------

start_x() {
  : >"$work/display"
  : >"$work/stub.log"
  # -displayfd picks a free display number, so parallel runs do not collide.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_until 20 "Xvfb to start" grep -q . "$work/display"
  DISPLAY=":$(head -n1 "$work/display")"
  export DISPLAY
  "$stub" >"$work/stub.log" 2>&1 &
  stub_pid=$!
  wait_until 10 "the desktop stand-in" grep -qx ready "$work/stub.log"
}

main_window="" X=0 Y=0 x=0 y=0
find_main_window() {
  main_window="$(windows_named '^Quillmark   -   ' | head -n1)"
  [ -n "$main_window" ]
}

# Starts the program in the folder, as a Brazilian user's desktop would (date dd/mm/yyyy and a
# 24-hour clock), and waits for its window and the end of its start-up (the caption and date).
start_program() {
  local day_before day_after
  day_before="$(date +%d/%m/%Y)"
  (cd "$folder" && exec env -u LC_ALL -u QT_SCALE_FACTOR LANG=C.UTF-8 LC_TIME=pt_BR.UTF-8 \
     QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" "$program" >>"$work/program.log" 2>&1) &
  program_pid=$!
  wait_until 30 "the main window with its caption" find_main_window
  day_after="$(date +%d/%m/%Y)"
  local name
  name="$(xdotool getwindowname "$main_window")"
  [ "$name" = "Quillmark   -   $day_before" ] || [ "$name" = "Quillmark   -   $day_after" ] ||
    fail "caption is '$name', not 'Quillmark   -   ' and today's date"
  # shellcheck disable=SC2034  # set by the eval, as are X and Y
  local WINDOW WIDTH HEIGHT SCREEN
  eval "$(xdotool getwindowgeometry --shell "$main_window")"
  [ "$WIDTH x $HEIGHT" = "1087 x 749" ] || fail "the window is $WIDTH x $HEIGHT, not 1087 x 749"
}

# Message boxes are windows of their own captioned "Quillmark" (there is no window manager to
# frame them).
boxes() { windows_named '^Quillmark$' | grep -vx "$main_window" || true; }
box_shown() { [ -n "$(boxes)" ]; }
no_box_shown() { [ -z "$(boxes)" ]; }

# Answers the one message box with Return on its OK button.
answer_box() {
  wait_until 10 "a message box" box_shown
  local box
  box="$(boxes)"
  [ "$(wc -l <<<"$box")" -eq 1 ] || fail "more than one message box: $box"
  xdotool windowfocus --sync "$box" key Return
  wait_until 10 "the message box to close" no_box_shown
}

expect_no_box() {
  sleep 0.7  # a box would open within the start-up routine or the handler that just ran
  no_box_shown || fail "an unexpected message box is open ($1)"
}

program_ended() { ! kill -0 "$program_pid" 2>/dev/null; }

wait_program_end() {
  wait_until 15 "the program to end" program_ended
  local status=0
  wait "$program_pid" || status=$?
  program_pid=""
  [ $status -eq 0 ] || fail "the program ended with status $status"
}

# --- The user's hands: places are in pixels inside the window's 1087 x 749 client area ------

# The pages start under the tab strip, 24 to 28 pixels high as the font allows; every place
# below leaves room for that.
page_top=26
toolbar=697    # Panel1, 52 high
click() { xdotool mousemove --sync $((X + $1)) $((Y + $2)) click 1; }
double_click() { xdotool mousemove --sync $((X + $1)) $((Y + $2)) click --repeat 2 --delay 60 1; }
type_text() { LC_ALL=C.UTF-8 xdotool type --delay 25 -- "$1"; }
press() { xdotool key "$@"; }

tab_conversao() { click 30 12; }
note_place() {  # sets x and y to the centre of note N at its start-up place
  local n=$1 tops=(3 171 339 508)
  x=$((n <= 4 ? 500 : 1045)) y=$((page_top + tops[(n - 1) % 4] + 80))
}
click_note() { note_place "$1" && click "$x" "$y"; }
double_click_note() { note_place "$1" && double_click "$x" "$y"; }
toolbar_button() {
  case $1 in
    salvar) click 262 $((toolbar + 26)) ;;
    divide) click 320 $((toolbar + 26)) ;;
    salvar_historico) click 438 $((toolbar + 26)) ;;
    maiusculo) click 452 $((toolbar + 26)) ;;
    sair) click 1032 $((toolbar + 26)) ;;
    configuracoes) click 1072 $((toolbar + 13)) ;;
    minimizar) click 1072 $((toolbar + 38)) ;;
    *) fail "no button $1" ;;
  esac
}
# A click inside the settings panel (at 3, 3 on the conversion page).
click_settings() { click $((3 + $1)) $((page_top + 3 + $2)); }

# --- What the screen and the disk show ------------------------------------------------------

pixel() {  # "r g b" at a place in the window
  import -window root -crop 1x1+$((X + $1))+$((Y + $2)) -depth 8 rgb:- | od -An -tu1 | xargs
}
red_pixels() {  # how many clearly red pixels a rectangle of the window holds: left top width height
  import -window root -crop "$3x$4+$((X + $1))+$((Y + $2))" -depth 8 rgb:- | od -An -v -tu1 -w3 |
    awk '$1 > 160 && $2 < 90 && $3 < 90 { n++ } END { print n + 0 }'
}
# The red pixels of switcher button N (23 x 22, in two rows of four in the group at 540, -4 in
# the toolbar): its digit is red while the editor is on note N, green otherwise.
switcher_red_pixels() {
  local n=$1
  red_pixels $((544 + 25 * ((n - 1) % 4))) $((toolbar - 4 + (n <= 4 ? 7 : 30))) 23 22
}
switcher_red() { [ "$(switcher_red_pixels "$1")" -gt 10 ]; }
switcher_not_red() { [ "$(switcher_red_pixels "$1")" -eq 0 ]; }
lavender="176 179 253"
# A place inside the Salvo! panels (408, 298, 257 x 73 on the notes page) that the picture
# leaves to the panel's colour: below the word.
panel_place=(558 $((page_top + 362)))
panel_shown() { [ "$(pixel "${panel_place[@]}")" = "$lavender" ]; }
panel_hidden() { ! panel_shown; }

# expect_bytes <file> <printf format> [args...]: the file holds exactly these bytes.
expect_bytes() {
  local file=$1
  shift
  # shellcheck disable=SC2059
  printf "$@" >"$work/expected"
  cmp -s "$work/expected" "$folder/$file" && return 0
  echo "--- expected $file:" >&2
  od -c "$work/expected" >&2
  echo "--- actual:" >&2
  od -c "$folder/$file" >&2 2>/dev/null || echo "(no file)" >&2
  fail "$file does not hold the expected bytes"
}
# shellcheck disable=SC2059
holds() { printf "${@:2}" | cmp -s - "$folder/$1"; }
wait_bytes() {  # a command writes the file at once: poll briefly, then compare with a report
  local deadline=$((SECONDS + 10))
  until holds "$@" || [ $SECONDS -ge $deadline ]; do sleep 0.1; done
  expect_bytes "$@"
}

expect_files() {  # the folder holds exactly these files (and their folders)
  local actual expected
  actual="$(cd "$folder" && find . -type f | sed 's|^\./||' | sort)"
  expected="$(printf '%s\n' "$@" | sort)"
  [ "$actual" = "$expected" ] || fail "the folder holds:
$actual
instead of:
$expected"
}

dashes=$(printf -- '-%.0s' {1..100})      # the default divider
underscores=$(printf '_%.0s' {1..71})     # the history separator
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
double_click 500 $((page_top + 400))
wait_until 5 "the switcher to go" switcher_not_red 3
before=$(date +%s)
toolbar_button salvar_historico
wait_until 3 "the history's Salvo! picture" panel_shown
after=$(date +%s)
wait_until 3 "the history's Salvo! picture to go" panel_hidden
wait_until 10 "data/hist.nfl" test -s "$folder/data/hist.nfl"
expect_no_box "after the save to history"

# The entry: separator, CR; the stamp; the note's lines. The stamp is checked on its own.
check_history() {
  local stamp_length=21  # dd/mm/yyyy - hh:mm:ss
  head -c 74 "$folder/data/hist.nfl" >"$work/head"
  printf '%s\r\r\n' "$underscores" | cmp -s - "$work/head" || fail "the history does not start with the separator"
  local stamp
  stamp="$(tail -c +75 "$folder/data/hist.nfl" | head -c $stamp_length)"
  [[ $stamp =~ ^([0-9]{2})/([0-9]{2})/([0-9]{4})\ -\ ([0-9]{2}:[0-9]{2}:[0-9]{2})$ ]] ||
    fail "the stamp '$stamp' is not dd/mm/yyyy - hh:mm:ss"
  local when
  when=$(date -d "${BASH_REMATCH[3]}-${BASH_REMATCH[2]}-${BASH_REMATCH[1]} ${BASH_REMATCH[4]}" +%s)
  if [ "$when" -lt $((before - 1)) ] || [ "$when" -gt $((after + 1)) ]; then
    fail "the stamp '$stamp' is not the time of the save"
  fi
  tail -c +$((75 + stamp_length)) "$folder/data/hist.nfl" >"$work/rest"
  printf "\r\n$note3_text%s\r\n\r\n" "$dashes" | cmp -s - "$work/rest" || {
    od -c "$work/rest" >&2
    fail "the history's lines after the stamp are not the note's"
  }
}
check_history

log "Sair"
toolbar_button sair
wait_program_end
expect_files bkp_conversor.txt data/{1,2,3,4,5,6,7,8}.nfl data/hist.nfl
expect_bytes bkp_conversor.txt ''
expect_bytes data/3.nfl "$note3_text%s\r\n\r\n" "$dashes"
check_history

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
check_history
expect_bytes bkp_conversor.txt "$pad_text"
expect_bytes texto.txt "$pad_text"
expect_bytes data/conf/split.dat '==== fim ===='
expect_bytes data/conf/restore.dat 'n'
log "passed"
