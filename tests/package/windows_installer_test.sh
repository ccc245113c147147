#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows installer under Wine, in a real X server (Xvfb): installed silently (/S) into
# Program Files, with its version and shortcuts; started the way its Start-menu shortcut starts
# it, first with a file where the notes folder belongs (a message, and no program), then for
# real: the window, the folder Documents\Quillmark made at that start, a note typed and saved;
# then uninstalled silently: the program, the shortcuts and the registry entry go, the notes
# stay. A start for a user whose Documents folder is elsewhere makes the notes folder there. The
# licence, LICENSE.txt, is installed beside the program; last, the portable archive holds the
# program and its licence alone.
# Usage: windows_installer_test.sh <installer.exe> <portable.zip> <desktop_stub.cpp> <version>.
# Runs in the environment of scripts/test-windows.sh: WINEPREFIX (a prefix made already, copied
# here) and LOCPATH (with pt_BR.UTF-8). Exits 77 (skipped) without Xvfb, xdotool or Wine.
set -Eeuo pipefail

installer="$(realpath "$1")"
archive="$(realpath "$2")"
stub_source="$(realpath "$3")"
version="$4"

for tool in Xvfb xdotool wine; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
for tool in import c++ unzip strings; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (bash scripts/deps.sh windows)"; exit 1; }
done
[ -f "${WINEPREFIX:-}/system.reg" ] || { echo "FAIL: WINEPREFIX is no Wine prefix (run scripts/test-windows.sh)"; exit 1; }

export LC_ALL=C
work="$(mktemp -d)"
stub="$work/desktop_stub"
# shellcheck source=../e2e/session_lib.sh
source "$(dirname "$0")/../e2e/session_lib.sh"
trap cleanup EXIT
trap 'fail "the command on line $LINENO failed"' ERR

# A Wine of the test's own: a copy of the prefix. Wine's menu builder stays off, so the
# shortcuts make no menu entries in the real home.
# Wine links a user folder it makes to the home: the home is a scratch one.
cp -a "$WINEPREFIX" "$work/wineprefix"
mkdir -p "$work/home"
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" \
  HOME="$work/home"
stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
extra_cleanup=stop_wine
drive="$WINEPREFIX/drive_c"
installed="$drive/Program Files/Quillmark"
start_menu_link='C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Quillmark.lnk'
desktop_link="$drive/users/Public/Desktop/Quillmark.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillmark'
# The user's Documents: in a copied prefix it may be a link to a real home's; here it is a
# folder of the test's own.
documents="$drive/users/$(whoami)/Documents"
rm -f "$documents" 2>/dev/null || true
mkdir -p "$documents"
folder="$documents/Quillmark"

c++ -O1 -o "$stub" "$stub_source" -lX11 || fail "the desktop stand-in does not build"
start_x

log "installing silently"
wine "$installer" /S >"$work/installer.log" 2>&1 || fail "the installer ended with status $?"
for file in quillmark.exe quillmark-launcher.exe Uninstall.exe LICENSE.txt; do
  [ -f "$installed/$file" ] || fail "Program Files\\Quillmark\\$file is missing"
done
[ -f "$(winepath -u "$start_menu_link" 2>/dev/null)" ] || fail "there is no Start-menu shortcut"
[ -f "$desktop_link" ] || fail "there is no desktop shortcut"
[ ! -e "$folder" ] || fail "the installer made the notes folder: it is made by whoever starts the program"
wine reg query "$uninstall_key" /v DisplayVersion 2>/dev/null | tr -d '\r' | grep -q "REG_SZ *$version\$" ||
  fail "the uninstall entry does not give the version $version"
for program in quillmark.exe quillmark-launcher.exe; do
  strings -el "$installed/$program" | grep -qx "$version" || fail "$program carries no version $version"
done
strings -el "$installer" | grep -qx "$version" || fail "the installer carries no version $version"

# Starts the Start-menu shortcut as Explorer does, for a Brazilian user.
start_shortcut() { (exec env LC_ALL=pt_BR.UTF-8 wine start "$start_menu_link" >>"$work/program.log" 2>&1); }

log "a file where the notes folder belongs: a message, and no program"
: >"$folder"
start_shortcut
wait_until 30 "the launcher's message" box_shown
sleep 1
[ -z "${QUILLMARK_SCREENSHOTS:-}" ] || import -window root "$QUILLMARK_SCREENSHOTS/launcher-message.png"
[ -z "$(windows_named '^Quillmark   -   ')" ] || fail "the program started without its folder"
answer_box
rm "$folder"

log "started by the shortcut: the window, and the folder made in Documents"
start_shortcut
expect_main_window %d/%m/%Y
answer_box  # "Pastas de instalação criadas com sucesso!"
[ -d "$folder/data/conf" ] || fail "Documents\\Quillmark\\data\\conf was not made"
[ -z "${QUILLMARK_SCREENSHOTS:-}" ] || import -window root -crop "1087x749+$X+$Y" +repage "$QUILLMARK_SCREENSHOTS/installed.png"
click_note 1
type_text "Nota guardada"
toolbar_button sair
main_window_gone() { [ -z "$(windows_named '^Quillmark   -   ')" ]; }
wait_until 30 "the window to close" main_window_gone
wait_bytes data/1.nfl 'Nota guardada'

log "a user whose Documents are elsewhere: the folder is made there"
wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders' /v Personal \
  /t REG_EXPAND_SZ /d 'C:\users\Public\Documentos de outra pessoa' /f >/dev/null 2>&1
elsewhere="$drive/users/Public/Documentos de outra pessoa/Quillmark"
mkdir -p "${elsewhere%/*}"
start_shortcut
expect_main_window %d/%m/%Y
answer_box
[ -d "$elsewhere/data/conf" ] || fail "the folder was not made in the user's Documents"
toolbar_button sair
wait_until 30 "the window to close" main_window_gone
[ -f "$elsewhere/data/1.nfl" ] || fail "the program did not keep its notes in the user's Documents"

log "uninstalling silently"
wine "$installed/Uninstall.exe" /S >"$work/uninstaller.log" 2>&1 || fail "the uninstaller ended with status $?"
# The uninstaller runs from a copy of itself, which goes on after the first one ends.
wait_until 60 "Program Files\\Quillmark to go" test ! -e "$installed"
[ ! -e "$(winepath -u "$start_menu_link" 2>/dev/null)" ] || fail "the Start-menu shortcut is still there"
[ ! -e "$desktop_link" ] || fail "the desktop shortcut is still there"
if wine reg query "$uninstall_key" >/dev/null 2>&1; then fail "the uninstall entry is still there"; fi
expect_bytes data/1.nfl 'Nota guardada'
expect_files bkp_conversor.txt data/{1,2,3,4,5,6,7,8}.nfl

log "the portable archive"
unzip -Z1 "$archive" | grep -v '/$' | sort >"$work/archive"
top="${archive##*/}" && top="${top%.zip}"
printf '%s\n' "$top/LICENSE.txt" "$top/quillmark.exe" | cmp -s - "$work/archive" ||
  fail "the archive holds $(tr '\n' ' ' <"$work/archive")instead of the program and its licence"
unzip -p "$archive" "$top/LICENSE.txt" | cmp -s - "$(dirname "$0")/../../LICENSE" || fail "the archive's licence is not LICENSE"
log "passed"
