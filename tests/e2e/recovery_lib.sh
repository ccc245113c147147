# SPDX-License-Identifier: GPL-3.0-or-later
# What the recovery scripts look at besides session_lib.sh: what a journal replays to, the text
# of a message box, and the notes page as the user saw it. Sourced after session_lib.sh, with
# `replay` (journal_replay), `message_box` (the program's box with a given text) and
# `desktop_env` (the command prefix that gives a program the user's desktop) set.
# shellcheck shell=bash disable=SC2154  # the variables named above

reference_pid=""

# replays_to <stored file> <printf format> [args...]: the area's journal, replayed onto its
# stored file, gives these bytes, as the program would store them.
replays_to() {
  local stored=$1
  shift
  "$replay" "$folder/data/recuperacao/${stored##*/}.journal" "$folder/$stored" >"$work/replayed" 2>/dev/null &&
    holds_bytes "$work/replayed" "$@"
}
# shellcheck disable=SC2059
holds_bytes() { printf "${@:2}" | cmp -s - "$1"; }

# --- The text of a message box ---------------------------------------------------------------

# A box's label cannot be read from outside the program: the box on the screen is compared,
# pixel by pixel, with the program's own box showing the expected text, shown beside it.
stop_reference() {
  if [ -n "$reference_pid" ]; then
    kill "$reference_pid" 2>/dev/null || true
    wait "$reference_pid" 2>/dev/null || true
    reference_pid=""
  fi
}
program_box() { xdotool search --all --onlyvisible --pid "$program_pid" --name '^Quillmark$' 2>/dev/null | head -n1 || true; }
reference_box() { xdotool search --all --onlyvisible --pid "$reference_pid" --name '^Quillmark$' 2>/dev/null | head -n1 || true; }
reference_shown() { [ -n "$(reference_box)" ]; }
boxes_alike() {
  local box
  for box in program reference; do
    xdotool windowfocus --sync "$(${box}_box)"
    import -window "$(${box}_box)" "$work/$box-box.png"
  done
  [ "$(identify -format %wx%h "$work/program-box.png")" = "$(identify -format %wx%h "$work/reference-box.png")" ] &&
    [ "$(compare -metric AE "$work/program-box.png" "$work/reference-box.png" null: 2>&1 || true)" = 0 ]
}
keep_artifact() {  # <file> <name>
  [ -n "${E2E_ARTIFACTS:-}" ] || return 0
  mkdir -p "$E2E_ARTIFACTS"
  cp "$1" "$E2E_ARTIFACTS/$2"
}
# expect_box_text [--error] <name> <text in UTF-8>: the program's one box is the message box
# (--error: the error box) with this text; it is left open, and its picture kept as <name>.png.
expect_box_text() {
  local kind=()
  if [ "$1" = --error ]; then kind=(--error); shift; fi
  local name=$1 text=$2
  wait_until 20 "a message box" box_shown
  [ "$(boxes | wc -l)" -eq 1 ] || fail "more than one message box: $(boxes)"
  [ -n "$(program_box)" ] || fail "the message box is not the program's"
  "${desktop_env[@]}" "$message_box" "${kind[@]}" "$text" >>"$work/reference.log" 2>&1 &
  reference_pid=$!
  wait_until 20 "the reference box" reference_shown
  xdotool windowmove --sync "$(reference_box)" 0 0  # away from the program's box, both in full view
  local deadline=$((SECONDS + 20))
  until boxes_alike; do  # until both are painted
    if [ $SECONDS -ge $deadline ]; then
      keep_artifact "$work/program-box.png" "$name.png"
      keep_artifact "$work/reference-box.png" "$name-expected.png"
      fail "the box does not show the text '$text' (the pictures: $name.png, $name-expected.png)"
    fi
    sleep 0.2
  done
  stop_reference
  keep_artifact "$work/program-box.png" "$name.png"
}

# --- The notes page as the user saw it -------------------------------------------------------

notes_shot() { import -window root -crop "1087x$toolbar+$X+$Y" "$work/$1.png"; }
# The page shows what the picture taken then shows; the text caret may blink, the focus differ.
notes_as_in() {
  notes_shot now
  local differing
  differing=$(compare -metric AE -fuzz 10% "$work/$1.png" "$work/now.png" null: 2>&1 || true)
  [ "${differing%% *}" -le 60 ] 2>/dev/null
}
