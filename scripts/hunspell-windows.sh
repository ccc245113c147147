#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Hunspell 1.7.1 for 64-bit Windows (mingw-w64, a static library), for the Windows program's
# spelling check. Debian ships none for mingw; it comes as a prebuilt archive, built from
# Debian's own hunspell source package by the recipe that comes with it:
#
#   QUILLMARK_HUNSPELL_WINDOWS_ARCHIVE=path/to/hunspell-1.7.1-mingw-w64-static.tar.xz
#       (checked against a SHA256SUMS file beside it when there is one)
#
# Unpacked once into build/hunspell-windows, as scripts/qt-windows.sh unpacks Qt. Prints the
# library's folder (for QUILLMARK_HUNSPELL_ROOT) on its last line; exits 3 when there is none.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$root/build/hunspell-windows"
name="hunspell-1.7.1-mingw-w64-static"
prefix="$work/$name"
mkdir -p "$work"
# shellcheck source=scripts/prebuilt-archive.sh
source "$root/scripts/prebuilt-archive.sh"

archive="${QUILLMARK_HUNSPELL_WINDOWS_ARCHIVE:-}"
if [ -n "$archive" ]; then
  [ -f "$archive" ] || { echo "hunspell-windows: no file $archive" >&2; exit 1; }
  archive="$(cd "$(dirname "$archive")" && pwd)/$(basename "$archive")"
  unpacked_already "$archive" "$work" || unpack_prebuilt hunspell-windows "$archive" "$work" "$prefix" lib/libhunspell-1.7.a
fi
[ -f "$prefix/lib/libhunspell-1.7.a" ] || exit 3
echo "$prefix"
