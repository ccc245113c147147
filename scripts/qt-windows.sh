#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A Qt 6.4.2 for 64-bit Windows (mingw-w64, static libraries: Core, Gui, Widgets, Test, Svg; the
# windows, offscreen and minimal platforms; the SVG icon engine), for building the Windows program
# on Linux. Debian ships no Qt for mingw, so it comes from one of:
#
#   QUILLMARK_QT_WINDOWS_ARCHIVE=path/to/qt-6.4.2-mingw-w64-static.tar.xz  a prebuilt archive, as
#       this script makes it (checked against a SHA256SUMS file beside it when there is one);
#   qt-windows.sh --build   built here from Debian's own qt6-base and qt6-svg source packages, with
#       Debian's Qt 6.4.2 as the host tools (moc, rcc, uic); about an hour on two cores. The archive
#       it leaves in build/qt-windows can be kept and given to later runs as above.
#
# Prints the Qt's folder (for CMAKE_PREFIX_PATH) on its last line; exits 3 when there is no archive
# and nothing was built.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$root/build/qt-windows"
name="qt-6.4.2-mingw-w64-static"
prefix="$work/$name"
mkdir -p "$work"
# shellcheck source=scripts/prebuilt-archive.sh
source "$root/scripts/prebuilt-archive.sh"

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

build_from_source() {
  cd "$work"
  # Debian's source packages come from the same archive as its binary ones.
  if [ -z "$(apt-cache showsrc qt6-base 2>/dev/null)" ]; then
    printf 'Types: deb-src\nURIs: %s\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$(sed -n 's/^URIs: //p' /etc/apt/sources.list.d/debian.sources | head -n1)" |
      $sudo tee /etc/apt/sources.list.d/quillmark-src.sources >/dev/null
    $sudo apt-get update -qq
  fi
  bash "$root/scripts/deps.sh" windows
  [ -d qtbase-everywhere-src-6.4.2 ] ||
    { apt-get source --download-only qt6-base=6.4.2+dfsg-10 && tar xf qt6-base_6.4.2+dfsg.orig.tar.xz; }
  [ -d qtsvg-everywhere-src-6.4.2 ] ||
    { apt-get source --download-only qt6-svg=6.4.2-2 && tar xf qt6-svg_6.4.2.orig.tar.xz; }

  # Qt 6.4.2 does not build its Windows platform plugin with OpenGL off: one guard is missing.
  sed -i 's/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)/' \
    qtbase-everywhere-src-6.4.2/src/plugins/platforms/windows/qwindowswindow.cpp

  # The project's toolchain without its static-runtime link flags: Qt is built as it always was.
  cat >mingw.cmake <<'TC'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TC
  rm -rf "$prefix"
  cmake -S qtbase-everywhere-src-6.4.2 -B qtbase-build -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$work/mingw.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF \
    -DFEATURE_network=ON -DFEATURE_networkinterface=ON -DFEATURE_udpsocket=ON -DFEATURE_ssl=OFF \
    -DFEATURE_openssl=OFF -DFEATURE_schannel=OFF -DFEATURE_securetransport=OFF -DFEATURE_dtls=OFF \
    -DFEATURE_ocsp=OFF -DFEATURE_networkproxy=OFF -DFEATURE_http=OFF -DFEATURE_dnslookup=OFF \
    -DFEATURE_libproxy=OFF -DFEATURE_gssapi=OFF -DFEATURE_brotli=OFF \
    -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_testlib=ON \
    -DFEATURE_system_zlib=OFF -DFEATURE_tabletevent=OFF
  cmake --build qtbase-build --parallel "$(nproc)"
  cmake --install qtbase-build
  cmake -S qtsvg-everywhere-src-6.4.2 -B qtsvg-build -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
  cmake --build qtsvg-build --parallel "$(nproc)"
  cmake --install qtsvg-build
  rm -rf "$prefix/doc"
  tar -C "$work" -cJf "$work/$name.tar.xz" "$name"
  (cd "$work" && sha256sum "$name.tar.xz" >SHA256SUMS)
  note_unpacked "$work/$name.tar.xz" "$work"
  echo "qt-windows: made $work/$name.tar.xz" >&2
}

case "${1:-}" in
  --build) build_from_source ;;
  "")
    archive="${QUILLMARK_QT_WINDOWS_ARCHIVE:-}"
    if [ -n "$archive" ]; then
      [ -f "$archive" ] || { echo "qt-windows: no file $archive" >&2; exit 1; }
      archive="$(cd "$(dirname "$archive")" && pwd)/$(basename "$archive")"
      # Unpacked once; again only when the archive changes.
      unpacked_already "$archive" "$work" || unpack_prebuilt qt-windows "$archive" "$work" "$prefix" lib/cmake/Qt6
    elif [ ! -f "$work/.unpacked" ]; then
      exit 3
    fi
    ;;
  *) echo "usage: $0 [--build]" >&2; exit 2 ;;
esac
[ -d "$prefix/lib/cmake/Qt6" ] || exit 3
echo "$prefix"
