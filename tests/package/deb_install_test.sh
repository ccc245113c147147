#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package, installed into a throw-away root: what it holds and asks for, lintian
# --pedantic on it (no error or warning), hardening-check on its program (every feature this
# machine's dpkg-buildflags gives), the source archive beside it and the copyright file that says
# where it is, its desktop entry and AppStream metadata through their validators, then its launcher started as the menu starts it, in a real X server (Xvfb), for a
# user whose home has blanks and quotes in its name: the window comes up, the notes folder is
# ~/Quillmark, and the home holds nothing else of ours.
# Usage: deb_install_test.sh <quillmark_*.deb> <desktop_stub>. Exits 77 (skipped) without one
# of the tools it runs.
set -Eeuo pipefail

package="$(realpath "$1")"
stub="$(realpath "$2")"
for tool in Xvfb xdotool import desktop-file-validate appstreamcli dpkg-deb lintian; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
for tool in hardening-check dpkg-buildflags; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (bash scripts/deps.sh package)"; exit 1; }
done

export LC_ALL=C
work="$(mktemp -d)"
root="$work/root"
home="$work/home of \"Zé\" 'O'Neil'"
folder="$home/Quillmark"  # where the notes must land
mkdir -p "$root" "$home" "$work/runtime"
chmod 700 "$work/runtime"
# shellcheck source=../e2e/session_lib.sh
source "$(dirname "$0")/../e2e/session_lib.sh"
trap cleanup EXIT
trap 'fail "the command on line $LINENO failed"' ERR

log "what the package holds"
dpkg-deb -x "$package" "$root"
(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$work/files"
{
  echo usr/bin/quillmark
  echo usr/bin/quillmark-launcher
  echo usr/share/applications/quillmark.desktop
  for size in 128 16 24 256 32 48 64; do echo "usr/share/icons/hicolor/${size}x$size/apps/quillmark.png"; done
  echo usr/share/icons/hicolor/scalable/apps/quillmark.svg
  echo usr/share/metainfo/quillmark.metainfo.xml
  echo usr/share/doc/quillmark/copyright
  echo usr/share/doc/quillmark/changelog.gz
  echo usr/share/man/man1/quillmark.1.gz
  echo usr/share/man/man1/quillmark-launcher.1.gz
} | sort >"$work/expected-files"
diff "$work/expected-files" "$work/files" || fail "the package does not hold the files expected"
for size in 16 24 32 48 64 128 256; do
  [ "$(identify -format %wx%h "$root/usr/share/icons/hicolor/${size}x$size/apps/quillmark.png")" = "${size}x$size" ] ||
    fail "the ${size}x$size icon is not $size pixels square"
done
depends="$(dpkg-deb -f "$package" Depends)"
# The pictures are drawn by Qt's SVG plugin, which the program loads at run time.
for needed in fonts-liberation libqt6widgets6 libqt6svg6; do
  grep -qE "(^|, )$needed( |,|$)" <<<"$depends" || fail "the package does not depend on $needed: $depends"
done
# Qt's Portuguese is built into the program: Qt's 13 MB of every language are not needed.
! grep -qE "(^|, )qt6-translations-l10n( |,|$)" <<<"$depends" ||
  fail "the package depends on Qt's translations: $depends"
log "depends on: $depends"

log "hardening-check"
# The features dpkg-buildflags gives here are the ones the program is built with (CMakeLists.txt):
# control-flow protection only where that Debian enables it.
skipped=()
[[ "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)" == *-fcf-protection* ]] ||
  skipped+=(--nocfprotection)
hardening-check "${skipped[@]}" "$root/usr/bin/quillmark" || fail "hardening-check finds a feature missing"

log "the source archive beside the package, and the copyright file that says so"
version="$(dpkg-deb -f "$package" Version)"
source_archive="$(dirname "$package")/quillmark-$version-src.tar.xz"
[ -f "$source_archive" ] || fail "there is no quillmark-$version-src.tar.xz beside the package"
tar -tJf "$source_archive" >"$work/source-files" || fail "the source archive does not unpack"
for file in CMakeLists.txt LICENSE README.md src/app/main.cpp packaging/debian/copyright \
            windows-libraries/qt-windows/build-qt-mingw.sh windows-libraries/hunspell-windows/build-hunspell-mingw.sh; do
  grep -qx "quillmark-$version/$file" "$work/source-files" || fail "the source archive lacks $file"
done
! grep -vq "^quillmark-$version/" "$work/source-files" || fail "the source archive has files outside quillmark-$version/"
grep -q '^Source: the source archive quillmark-<version>-src.tar.xz' "$root/usr/share/doc/quillmark/copyright" ||
  fail "the copyright file does not say where the source is"

log "lintian --pedantic"
lintian_status=0
lintian --pedantic --display-info --fail-on error,warning "$package" >"$work/lintian" 2>&1 || lintian_status=$?
grep -v 'running with root privileges' "$work/lintian" || echo "lintian: no tag"
[ "$lintian_status" -eq 0 ] && ! grep -qE '^[EW]: ' "$work/lintian" || fail "lintian reports an error or a warning"

log "desktop-file-validate and appstreamcli validate"
desktop-file-validate "$root/usr/share/applications/quillmark.desktop" >"$work/desktop-validate" 2>&1 ||
  { cat "$work/desktop-validate"; fail "desktop-file-validate"; }
[ ! -s "$work/desktop-validate" ] || { cat "$work/desktop-validate"; fail "desktop-file-validate has a complaint"; }
echo "desktop-file-validate: no complaint"
grep -qx 'Exec=quillmark-launcher' "$root/usr/share/applications/quillmark.desktop" ||
  fail "the desktop entry does not start the launcher"
# The project owns no domain yet to name its component after (see packaging/CMakeLists.txt).
LC_ALL=C.UTF-8 appstreamcli validate --no-net --override=cid-desktopapp-is-not-rdns=info \
  "$root/usr/share/metainfo/quillmark.metainfo.xml" || fail "appstreamcli validate"
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/quillmark.metainfo.xml" ||
  fail "the metadata's release is not the package's version $version"

log "the launcher, as the menu starts it: from the home"
start_x
(cd "$home" && exec env -i PATH=/usr/bin:/bin HOME="$home" DISPLAY="$DISPLAY" LANG=C.UTF-8 LC_TIME=pt_BR.UTF-8 \
   QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" "$root/usr/bin/quillmark-launcher" >>"$work/program.log" 2>&1) &
program_pid=$!
expect_main_window %d/%m/%Y
answer_box  # "Pastas de instalação criadas com sucesso!"
[ -d "$folder/data/conf" ] || fail "~/Quillmark/data/conf was not made"
[ -z "${QUILLMARK_SCREENSHOTS:-}" ] || import -window "$main_window" "$QUILLMARK_SCREENSHOTS/deb.png"
log "Sair"
toolbar_button sair
wait_program_end
expect_files bkp_conversor.txt data/{1,2,3,4,5,6,7,8}.nfl
leftovers="$(cd "$home" && find . -mindepth 1 -maxdepth 1 ! -name Quillmark ! -name .cache ! -name .config)"
[ -z "$leftovers" ] || fail "the program left in the home: $leftovers"
log "passed"
