#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages Quillmark needs that are missing.
# Usage: deps.sh build|test|bench|package|windows
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools qt6-svg-dev fonts-liberation
          qt6-translations-l10n libgl-dev libhunspell-dev hunspell-pt-br)
case "${1:-build}" in
  build) packages+=(xvfb xauth) ;;
  # x11-session-utils: xsm, the session manager of an end-to-end test; x11-xserver-utils: its
  # iceauth; x11-utils: xwininfo and xprop, which look into its windows; icewm: a window manager
  # with a taskbar, for the window on a laptop's screen; dbus, at-spi2-core and python3-pyatspi: a
  # D-Bus session, the accessibility bus and a screen reader's client of a text area;
  # fonts-thai-tlwg: a Thai fallback font, taller than the window's, for the tests of the rows' grid.
  test)  packages+=(libgtest-dev libx11-dev xvfb xauth xdotool imagemagick clang libclang-rt-14-dev
                    x11-session-utils x11-xserver-utils x11-utils icewm dbus at-spi2-core python3-pyatspi
                    fonts-thai-tlwg) ;;
  bench) packages+=(libbenchmark-dev time python3 xvfb) ;;
  # The Debian package (dpkg-shlibdeps finds its library dependencies; dpkg-buildflags its
  # hardening), its validators (lintian for the package as a whole, devscripts' hardening-check for
  # its program), what its install test runs, and what makes its source archive (git, xz).
  package) packages+=(dpkg-dev file desktop-file-utils appstream lintian devscripts libx11-dev xvfb xauth
                      xdotool imagemagick git xz-utils) ;;
  # nsis: the Windows installer; unzip: a look into the portable archive; git and xz-utils: the
  # source archive both carry.
  windows) packages+=(g++-mingw-w64-x86-64-posix wine wine64 fonts-wine googletest locales
                   libx11-dev xvfb xauth xdotool imagemagick x11-utils nsis unzip git xz-utils) ;;
  *) echo "usage: $0 build|test|bench|package|windows" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
