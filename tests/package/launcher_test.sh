#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Linux launcher (resources/quillmark-launcher), beside a stand-in program that writes down
# the folder it runs in and its arguments: the folder it makes and starts in, the arguments it
# passes on, the homes it copes with and the messages when it cannot make the folder.
# Usage: launcher_test.sh <quillmark-launcher>
set -euo pipefail
launcher="$(realpath "$1")"
work="$(mktemp -d)"
trap 'chmod -R u+rwx "$work"; rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8
passed=0 failed=0

# The installed layout: the launcher and the program side by side; the stand-in program writes
# its folder and arguments where $QM_RECORD says, and ends with status 3.
mkdir -p "$work/usr/bin"
install -m 755 "$launcher" "$work/usr/bin/quillmark-launcher"  # as the package installs it
cat >"$work/usr/bin/quillmark" <<'PROGRAM'
#!/bin/sh
{ printf 'folder=%s\n' "$PWD"; for a in "$@"; do printf 'arg=[%s]\n' "$a"; done; } >"$QM_RECORD"
exit 3
PROGRAM
chmod +x "$work/usr/bin/quillmark"

check() {  # check <case> <command...>: the command succeeds, or the case fails with its output
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: $name" >&2
    sed 's/^/  /' "$work/out" "$work/record" >&2 2>/dev/null || true
  fi
}

# run <home or - for none> [arguments...]: the launcher with a clean environment; sets status.
run() {
  local home=$1
  shift
  rm -f "$work/record"
  status=0
  if [ "$home" = - ]; then
    env -i PATH=/usr/bin:/bin QM_RECORD="$work/record" "$work/usr/bin/quillmark-launcher" "$@" >"$work/out" 2>&1 </dev/null || status=$?
  else
    env -i PATH=/usr/bin:/bin HOME="$home" QM_RECORD="$work/record" "$work/usr/bin/quillmark-launcher" "$@" >"$work/out" 2>&1 </dev/null || status=$?
  fi
}
recorded() { printf '%s\n' "$@" | cmp -s - "$work/record"; }
said() { [ "$status" -eq 1 ] && [ "$(cat "$work/out")" = "quillmark-launcher: $1" ] && [ ! -e "$work/record" ]; }

# A home with blanks, quotes, a dollar and a backslash, whose Quillmark folder is missing.
home="$work/home of \"Zé\" 'O'Neil' \$HOME \\n"
mkdir -p "$home"
run "$home" "two words" "" "--flag" "a\"quote" '$(touch x)' "ção"
check "a missing folder is made, the program starts in it with the arguments as given" \
  recorded "folder=$home/Quillmark" "arg=[two words]" "arg=[]" "arg=[--flag]" "arg=[a\"quote]" 'arg=[$(touch x)]' "arg=[ção]"
check "the program's status is the launcher's" test "$status" -eq 3
check "nothing else is made in the home" test "$(ls -A "$home")" = Quillmark

# A folder with notes in it already: used as it is.
mkdir -p "$work/used/Quillmark/data"
printf 'nota' >"$work/used/Quillmark/data/1.nfl"
run "$work/used"
check "an existing folder is used as it is" recorded "folder=$work/used/Quillmark"
check "... and its notes are untouched" test "$(cat "$work/used/Quillmark/data/1.nfl")" = nota

# Reached through a link (from ~/bin, say), it still starts the program beside itself.
mkdir -p "$work/links"
ln -s "$work/usr/bin/quillmark-launcher" "$work/links/quillmark"
rm -f "$work/record"
env -i PATH=/usr/bin:/bin HOME="$work/used" QM_RECORD="$work/record" "$work/links/quillmark" x >"$work/out" 2>&1 || true
check "through a link it starts the program beside the real launcher" recorded "folder=$work/used/Quillmark" "arg=[x]"

# Where the folder cannot be made: a file in its place, a home that does not exist and cannot be
# made, no home at all. Each is said in one line, and the program does not start.
mkdir -p "$work/blocked"
: >"$work/blocked/Quillmark"
run "$work/blocked"
check "a file in the folder's place is said" said "não foi possível criar a pasta \"$work/blocked/Quillmark\": File exists"
: >"$work/not-a-folder"
run "$work/not-a-folder/home"
check "a home below a file is said" \
  said "não foi possível criar a pasta \"$work/not-a-folder/home/Quillmark\": Not a directory"
run -
check "no home is said" said "a pasta pessoal (HOME) não está definida: não há onde guardar as anotações."
run ""
check "an empty home is said" said "a pasta pessoal (HOME) não está definida: não há onde guardar as anotações."

# Without the right to write in the home (not for root, whom no permission stops).
if [ "$(id -u)" -ne 0 ]; then
  mkdir -p "$work/locked"
  chmod 555 "$work/locked"
  run "$work/locked"
  check "a home without write permission is said" \
    said "não foi possível criar a pasta \"$work/locked/Quillmark\": Permission denied"
fi

echo "launcher: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
