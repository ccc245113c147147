#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows installer under Wine, in a real X server (Xvfb): installed silently (/S) into
# Program Files, with its version, manifests, shortcuts and uninstall entry, the licences and the
# guide; started the way its Start-menu shortcut starts it, first with a file where the notes
# folder belongs (a message, and no program), then for real: the window, the folder
# Documents\Quillmark made at that start, a note typed and saved. A second start brings the
# window back from the notification area. A reinstall while the program runs closes it (the note
# saved) and puts the new program in place; one while a file of it stays in use changes nothing
# and fails. A start for a user whose Documents folder is elsewhere makes the notes folder there;
# an uninstall while that program runs with its editor open closes it (the editor's text saved to
# its note) and removes the program, the shortcuts and the registry entry; the notes stay. Every
# program it made (the two programs, the installer, the uninstaller) names its maker and the
# copyright line in its version information, and the uninstall entry its publisher; the source
# archive is in codigo-fonte. Then an install for the current user alone (/S /CurrentUser): into
# %LOCALAPPDATA%\Programs\Quillmark, with that user's shortcuts and uninstall entry and none of
# every user's, and its uninstall. Last, the portable archive holds the program, its licences, its
# guide and its source alone.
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

source_archive="codigo-fonte/quillmark-$version-src.tar.xz"
company="Os desenvolvedores do Quillmark"
copyright="Copyright © 2026 $company"
# A value of a Windows program's version information (UTF-16 in the file), in UTF-8.
version_value() {
  KEY="$2" perl -0777 -ne 'use Encode; my $key = encode("UTF-16LE", "$ENV{KEY}\0");
    my $at = index($_, $key); exit 1 if $at < 0; $at += length $key;
    $at += 2 while substr($_, $at, 2) eq "\0\0";
    my $end = $at; $end += 2 while substr($_, $end, 2) ne "\0\0";
    print encode("UTF-8", decode("UTF-16LE", substr($_, $at, $end - $at)));' "$1"
}
expect_version_value() {  # <file> <key> <value>
  local value
  value="$(version_value "$1" "$2")" || fail "${1##*/} has no $2 in its version information"
  [ "$value" = "$3" ] || fail "${1##*/} gives $2 \"$value\", not \"$3\""
}

log "installing silently: for every user"
wine "$installer" /S >"$work/installer.log" 2>&1 || fail "the installer ended with status $?"
for file in quillmark.exe quillmark-launcher.exe Uninstall.exe LICENSE.txt THIRD-PARTY.txt LEIA-ME.txt \
            dicionarios/pt_BR.aff dicionarios/pt_BR.dic "$source_archive"; do
  [ -f "$installed/$file" ] || fail "Program Files\\Quillmark\\$file is missing"
done
cp "$installed/$source_archive" "$work/installed-source.tar.xz"
tar -tJf "$installed/$source_archive" | grep -x "quillmark-$version/windows-libraries/qt-windows/build-qt-mingw.sh" >/dev/null ||
  fail "the source archive lacks the recipe of the Windows Qt"
log "version information"
for program in "$installed/quillmark.exe" "$installed/quillmark-launcher.exe" "$installed/Uninstall.exe" "$installer"; do
  expect_version_value "$program" CompanyName "$company"
  expect_version_value "$program" LegalCopyright "$copyright"
  expect_version_value "$program" ProductVersion "$version"
done
expect_version_value "$installed/quillmark.exe" FileDescription "Quillmark - bloco de notas"
expect_version_value "$installed/quillmark-launcher.exe" FileDescription "Quillmark - inicia na pasta Documentos"
for program in "$installed/Uninstall.exe" "$installer"; do
  expect_version_value "$program" FileDescription "Instalador e desinstalador do Quillmark"
done
# An administrator is asked to elevate it, anyone else runs it as themselves.
strings "$installer" | grep -F 'level="highestAvailable"' >/dev/null || fail "the installer does not run as its user where it may"
source_dir="$(dirname "$0")/../.."
cmp -s "$installed/LICENSE.txt" "$source_dir/LICENSE" || fail "LICENSE.txt is not LICENSE"
cmp -s "$installed/THIRD-PARTY.txt" "$source_dir/packaging/windows/THIRD-PARTY.txt" || fail "THIRD-PARTY.txt differs from its source"
[ -f "$(winepath -u "$start_menu_link" 2>/dev/null)" ] || fail "there is no Start-menu shortcut"
[ -f "$desktop_link" ] || fail "there is no desktop shortcut"
[ ! -e "$folder" ] || fail "the installer made the notes folder: it is made by whoever starts the program"
wine reg query "$uninstall_key" /v DisplayVersion 2>/dev/null | tr -d '\r' | grep -q "REG_SZ *$version\$" ||
  fail "the uninstall entry does not give the version $version"
for program in quillmark.exe quillmark-launcher.exe; do
  strings -el "$installed/$program" | grep -x "$version" >/dev/null || fail "$program carries no version $version"
done
strings -el "$installer" | grep -x "$version" >/dev/null || fail "the installer carries no version $version"
# Each program tells Windows the systems it is made for (10 and 11), that it draws at each
# monitor's scale, and that its system dialogs take the current look.
for program in quillmark.exe quillmark-launcher.exe; do
  for line in 'supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"' '>PerMonitorV2, PerMonitor<' \
              'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"'; do
    strings "$installed/$program" | grep -F "$line" >/dev/null || fail "$program's manifest lacks $line"
  done
done
registry_value() {  # the data of a value of the uninstall entry
  wine reg query "$uninstall_key" /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_[A-Z]* *//p"
}
[ "$(registry_value HelpLink)" = 'C:\Program Files\Quillmark\LEIA-ME.txt' ] ||
  fail "the uninstall entry's help link is '$(registry_value HelpLink)', not the installed guide"
[ "$(registry_value Publisher)" = "$company" ] || fail "the uninstall entry's publisher is '$(registry_value Publisher)'"
size_kib=$(($(registry_value EstimatedSize)))
on_disk_kib=$(du -sk --apparent-size "$installed" | cut -f1)
[ "$size_kib" -ge $((on_disk_kib * 9 / 10)) ] && [ "$size_kib" -le $((on_disk_kib * 11 / 10)) ] ||
  fail "the uninstall entry estimates $size_kib KiB for the $on_disk_kib KiB installed"
# The shortcuts' comment, a tooltip, in the program's language (UTF-16 in the link).
comment="Bloco de notas com oito anotações, histórico e conversor de texto"
for link in "$(winepath -u "$start_menu_link" 2>/dev/null)" "$desktop_link"; do
  COMMENT="$comment" perl -0777 -ne 'use Encode; exit(index($_, encode("UTF-16LE", decode("UTF-8", $ENV{COMMENT}))) < 0)' \
    "$link" || fail "the shortcut ${link##*/} has not the comment \"$comment\""
done

# Starts the Start-menu shortcut as Explorer does, for a Brazilian user.
# `wine start` can fail on a loaded machine before it starts anything: it is tried again then, unless
# a window of the program came up all the same.
start_shortcut() {
  local attempt
  for attempt in 1 2 3; do
    (exec env LC_ALL=pt_BR.UTF-8 wine start "$start_menu_link" >>"$work/program.log" 2>&1) && return 0
    log "wine start failed (attempt $attempt)"
    sleep 2
    [ -z "$(windows_named '^Quillmark')" ] || return 0
  done
  fail "the shortcut did not start"
}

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

log "a second start brings the window back from the notification area"
# The running program is the one to be replaced: marked, so that the new one can be told from it.
cp "$installed/quillmark.exe" "$work/new.exe"
printf 'older' >>"$installed/quillmark.exe"
start_shortcut
expect_main_window %d/%m/%Y
click_note 2
type_text "Nota antes da nova versao"
toolbar_button minimizar
wait_until 20 "the window to leave the screen" main_window_gone
start_shortcut
wait_until 30 "the second start's message" box_shown
answer_box  # "O Quillmark já está aberto nesta pasta (…)"
wait_until 20 "the window to come back" find_main_window
toolbar_button minimizar
wait_until 20 "the window to leave the screen" main_window_gone

log "reinstalled while the program runs in the notification area: closed, its note saved, replaced"
status=0
wine "$installer" /S >>"$work/installer.log" 2>&1 || status=$?
[ $status -eq 0 ] || fail "the reinstall ended with status $status"
wait_bytes data/2.nfl 'Nota antes da nova versao'
expect_bytes data/1.nfl 'Nota guardada'
expect_files bkp_conversor.txt data/{1,2,3,4,5,6,7,8}.nfl  # no lock, no journal: a clean end
cmp -s "$installed/quillmark.exe" "$work/new.exe" || fail "the reinstall left the old program in place"

log "reinstalled while a file of the program is in use: nothing changes, and the installer fails"
: >"$folder.blocked"
mv "$folder" "$folder.kept" && mv "$folder.blocked" "$folder"
start_shortcut  # the launcher stays, with its message, while its file is in use
wait_until 30 "the launcher's message" box_shown
printf 'older' >>"$installed/quillmark.exe"
cp "$installed/quillmark.exe" "$work/old.exe"
status=0
wine "$installer" /S >>"$work/installer.log" 2>&1 || status=$?
[ $status -eq 2 ] || fail "the installer ended with status $status, not 2, with a file of the program in use"
cmp -s "$installed/quillmark.exe" "$work/old.exe" || fail "the failed reinstall changed the program"
answer_box
rm "$folder" && mv "$folder.kept" "$folder"
cp "$work/new.exe" "$installed/quillmark.exe"

log "a user whose Documents are elsewhere: the folder is made there"
wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders' /v Personal \
  /t REG_EXPAND_SZ /d 'C:\users\Public\Documentos de outra pessoa' /f >/dev/null 2>&1
elsewhere="$drive/users/Public/Documentos de outra pessoa/Quillmark"
mkdir -p "${elsewhere%/*}"
start_shortcut
expect_main_window %d/%m/%Y
answer_box
[ -d "$elsewhere/data/conf" ] || fail "the folder was not made in the user's Documents"

log "uninstalled silently while the program runs with its editor open: closed, the editor's text saved"
double_click_note 3
type_text "Texto do editor"
wine "$installed/Uninstall.exe" /S >"$work/uninstaller.log" 2>&1 || fail "the uninstaller ended with status $?"
# The uninstaller runs from a copy of itself, which goes on after the first one ends.
wait_until 60 "Program Files\\Quillmark to go" test ! -e "$installed"
main_window_gone || fail "the program is still open"
documents_folder="$folder"
folder="$elsewhere"
wait_bytes data/3.nfl 'Texto do editor'
expect_files bkp_conversor.txt data/{1,2,3,4,5,6,7,8}.nfl
folder="$documents_folder"
[ ! -e "$(winepath -u "$start_menu_link" 2>/dev/null)" ] || fail "the Start-menu shortcut is still there"
[ ! -e "$desktop_link" ] || fail "the desktop shortcut is still there"
if wine reg query "$uninstall_key" >/dev/null 2>&1; then fail "the uninstall entry is still there"; fi
expect_bytes data/1.nfl 'Nota guardada'
expect_bytes data/2.nfl 'Nota antes da nova versao'
expect_files bkp_conversor.txt data/{1,2,3,4,5,6,7,8}.nfl

log "installing silently for the current user alone"
local_programs="$(winepath -u "$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')")/Programs"
mine="$local_programs/Quillmark"
user_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillmark'
user_start_menu="$(winepath -u "$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')")/Microsoft/Windows/Start Menu/Programs/Quillmark.lnk"
user_desktop="$drive/users/$(whoami)/Desktop"
rm -f "$user_desktop" 2>/dev/null || true
mkdir -p "$user_desktop"
wine "$installer" /S /CurrentUser >>"$work/installer.log" 2>&1 || fail "the install for the current user ended with status $?"
for file in quillmark.exe quillmark-launcher.exe Uninstall.exe LICENSE.txt THIRD-PARTY.txt LEIA-ME.txt \
            dicionarios/pt_BR.aff dicionarios/pt_BR.dic "$source_archive"; do
  [ -f "$mine/$file" ] || fail "%LOCALAPPDATA%\\Programs\\Quillmark\\$file is missing"
done
[ ! -e "$installed" ] || fail "the install for the current user wrote to Program Files"
[ -f "$user_start_menu" ] || fail "there is no Start-menu shortcut of the current user"
[ -f "$user_desktop/Quillmark.lnk" ] || fail "there is no desktop shortcut of the current user"
[ ! -e "$(winepath -u "$start_menu_link" 2>/dev/null)" ] && [ ! -e "$desktop_link" ] ||
  fail "the install for the current user made shortcuts for every user"
if wine reg query "$uninstall_key" >/dev/null 2>&1; then fail "the install for the current user made an entry for every user"; fi
user_value() { wine reg query "$user_key" /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_[A-Z]* *//p"; }
[ "$(user_value DisplayVersion)" = "$version" ] || fail "the current user's uninstall entry does not give the version $version"
[ "$(user_value Publisher)" = "$company" ] || fail "the current user's uninstall entry's publisher is '$(user_value Publisher)'"
[ "$(winepath -u "$(user_value InstallLocation)")" = "$mine" ] ||
  fail "the current user's uninstall entry names '$(user_value InstallLocation)'"
log "uninstalling the current user's"
wine "$mine/Uninstall.exe" /S >>"$work/uninstaller.log" 2>&1 || fail "the current user's uninstaller ended with status $?"
wait_until 60 "%LOCALAPPDATA%\\Programs\\Quillmark to go" test ! -e "$mine"
[ ! -e "$user_start_menu" ] && [ ! -e "$user_desktop/Quillmark.lnk" ] || fail "the current user's shortcuts are still there"
if wine reg query "$user_key" >/dev/null 2>&1; then fail "the current user's uninstall entry is still there"; fi
expect_bytes data/1.nfl 'Nota guardada'

log "the portable archive"
unzip -Z1 "$archive" | grep -v '/$' | sort >"$work/archive"
top="${archive##*/}" && top="${top%.zip}"
printf '%s\n' "$top/LEIA-ME.txt" "$top/LICENSE.txt" "$top/THIRD-PARTY.txt" "$top/dicionarios/pt_BR.aff" \
  "$top/dicionarios/pt_BR.dic" "$top/$source_archive" "$top/quillmark.exe" |
  sort | cmp -s - "$work/archive" ||
  fail "the archive holds $(tr '\n' ' ' <"$work/archive")instead of the program, its licences, its guide, its dictionary and its source"
unzip -p "$archive" "$top/$source_archive" | cmp -s - "$work/installed-source.tar.xz" ||
  fail "the archive's source is not the installer's"
unzip -p "$archive" "$top/LICENSE.txt" | cmp -s - "$source_dir/LICENSE" || fail "the archive's licence is not LICENSE"
unzip -p "$archive" "$top/THIRD-PARTY.txt" | cmp -s - "$source_dir/packaging/windows/THIRD-PARTY.txt" ||
  fail "the archive's THIRD-PARTY.txt differs from its source"
log "passed"
