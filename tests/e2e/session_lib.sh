# SPDX-License-Identifier: GPL-3.0-or-later
# The plumbing of a session with the real Quillmark in a real X server (Xvfb), driven only through
# that server with xdotool: sourced by the session scripts, which set `stub` (the desktop
# stand-in) and then call prepare_test, or set `work` (a scratch folder) and `folder` (the
# program's working folder) themselves.
# shellcheck shell=bash

started_at=$SECONDS
xvfb_pid="" stub_pid="" program_pid=""
extra_cleanup=":"  # what a script adds to the cleanup, as a command

log() { echo "[$((SECONDS - started_at))s] $*"; }

# prepare_test [tool...]: what every session needs before it starts. Exits 77 (skipped) when
# Xvfb, xdotool or a tool named is missing, and fails without ImageMagick; then makes `work`, a
# scratch folder removed at the exit, `folder` (the program's working folder) in it, and
# `$work/runtime`, the programs' XDG_RUNTIME_DIR.
prepare_test() {
  local tool
  for tool in Xvfb xdotool "$@"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
  done
  for tool in import compare; do
    command -v "$tool" >/dev/null || { echo "FAIL: ImageMagick's $tool is missing (bash scripts/deps.sh test)"; exit 1; }
  done

  export LC_ALL=C  # byte-wise text handling in the scripts
  work="$(mktemp -d)"
  folder="$work/folder"
  mkdir -p "$folder" "$work/runtime"
  chmod 700 "$work/runtime"
  trap cleanup EXIT
  trap 'fail "the command on line $LINENO failed"' ERR
}

cleanup() {
  trap - ERR
  set +e
  local pid
  for pid in "$program_pid" "$stub_pid"; do
    if [ -n "$pid" ]; then
      kill "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
    fi
  done
  $extra_cleanup
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$work"
}

fail() {
  echo "FAIL: $*" >&2
  if [ -n "${E2E_ARTIFACTS:-}" ]; then
    mkdir -p "$E2E_ARTIFACTS"
    import -window root "$E2E_ARTIFACTS/failure.png" 2>/dev/null || true
    cp "$work/program.log" "$E2E_ARTIFACTS/" 2>/dev/null || true
    rm -rf "$E2E_ARTIFACTS/folder"
    [ ! -d "$folder" ] || cp -r "$folder" "$E2E_ARTIFACTS/folder"
    echo "The screen, the program's output and its folder are in $E2E_ARTIFACTS" >&2
  fi
  echo "--- program output" >&2
  tail -n 200 "$work/program.log" >&2 2>/dev/null || true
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

# --- The X server ---------------------------------------------------------------------------

# start_xvfb [width x height]: Xvfb on a free display, 1280 x 1024 unless told, as DISPLAY.
start_xvfb() {
  : >"$work/display"
  # -displayfd picks a free display number, so parallel runs do not collide.
  Xvfb -displayfd 3 -screen 0 "${1:-1280x1024}x24" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_until 20 "Xvfb to start" grep -q . "$work/display"
  DISPLAY=":$(head -n1 "$work/display")"
  export DISPLAY
}

# start_x [stub options...]: Xvfb on a free display (with the keyboard layout named by
# `x_layout`, if set, as setxkbmap takes it), then the desktop stand-in.
start_x() {
  : >"$work/stub.log"
  start_xvfb
  # shellcheck disable=SC2086  # a layout and its options
  [ -z "${x_layout:-}" ] || setxkbmap $x_layout || fail "setxkbmap $x_layout failed"
  "$stub" "$@" >"$work/stub.log" 2>&1 &
  stub_pid=$!
  wait_until 10 "the desktop stand-in" grep -qx ready "$work/stub.log"
}

main_window="" X=0 Y=0 x=0 y=0
find_main_window() {
  main_window="$(windows_named '^Quillmark   -   ' | head -n1)"
  [ -n "$main_window" ]
}

# Waits for the main window and checks its caption: "Quillmark   -   " and today's date as
# <date format> gives it. Sets X and Y to the window's place on the screen.
expect_main_window() {
  local date_format=$1 day_before day_after name
  day_before="$(date +"$date_format")"
  wait_until 60 "the main window with its caption" find_main_window
  day_after="$(date +"$date_format")"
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
  wait_until 20 "a message box" box_shown
  local box
  box="$(boxes)"
  [ "$(wc -l <<<"$box")" -eq 1 ] || fail "more than one message box: $box"
  xdotool windowfocus --sync "$box" key Return
  wait_until 20 "the message box to close" no_box_shown
}

expect_no_box() {
  sleep 0.7  # a box would open within the start-up routine or the handler that just ran
  no_box_shown || fail "an unexpected message box is open ($1)"
}

program_ended() { ! kill -0 "$program_pid" 2>/dev/null; }

wait_program_end() {
  wait_until 30 "the program to end" program_ended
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

# Closes the editor on note 3 with a double-click and saves the note to the history: its
# picture comes and goes, and `before` and `after` bracket the time of the save.
close_editor_and_save_to_history() {
  double_click 500 $((page_top + 400))
  wait_until 10 "the switcher to go" switcher_not_red 3
  before=$(date +%s)
  toolbar_button salvar_historico
  wait_until 5 "the history's Salvo! picture" panel_shown
  after=$(date +%s)
  wait_until 5 "the history's Salvo! picture to go" panel_hidden
  wait_until 10 "data/hist.nfl" test -s "$folder/data/hist.nfl"
  expect_no_box "after the save to history"
}

# check_history <mark> <note's bytes as a printf format> [args...]: the history holds one entry
# of that note, stamped between the times `before` and `after` (seconds since the epoch) in
# dd/mm/yyyy - hh:mm:ss, behind the byte order mark given as printf format ('' for none).
check_history() {
  local stamp_length=21 mark_length
  # shellcheck disable=SC2059
  mark_length=$(printf "$1" | wc -c)
  shift
  tail -c +$((mark_length + 1)) "$folder/data/hist.nfl" >"$work/history"
  head -c 74 "$work/history" >"$work/head"
  printf '%s\r\r\n' "$underscores" | cmp -s - "$work/head" || fail "the history does not start with the separator"
  local stamp
  stamp="$(tail -c +75 "$work/history" | head -c $stamp_length)"
  [[ $stamp =~ ^([0-9]{2})/([0-9]{2})/([0-9]{4})\ -\ ([0-9]{2}:[0-9]{2}:[0-9]{2})$ ]] ||
    fail "the stamp '$stamp' is not dd/mm/yyyy - hh:mm:ss"
  local when
  when=$(date -d "${BASH_REMATCH[3]}-${BASH_REMATCH[2]}-${BASH_REMATCH[1]} ${BASH_REMATCH[4]}" +%s)
  if [ "$when" -lt $((before - 1)) ] || [ "$when" -gt $((after + 1)) ]; then
    fail "the stamp '$stamp' is not the time of the save"
  fi
  tail -c +$((75 + stamp_length)) "$work/history" >"$work/rest"
  # shellcheck disable=SC2059
  printf "\r\n$1" "${@:2}" | cmp -s - "$work/rest" || {
    od -c "$work/rest" >&2
    fail "the history's lines after the stamp are not the note's"
  }
}
