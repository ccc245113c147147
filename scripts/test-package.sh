#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Debian package from the default build, or from the build folder given, and tests it
# by installing it into a throw-away root: its files, its dependencies, lintian, the validators
# of its desktop entry and metadata, and its launcher started as the menu starts it
# (tests/package/deb_install_test.sh). Then the source archive made beside it is unpacked in a
# folder of its own, elsewhere, and the package built there again: it must be the same, byte for
# byte (about 30 s of two cores: the program without its tests, ccache off). A folder given is
# configured as the default build is where it has no build yet. The Windows installer is tested
# in scripts/test-windows.sh, after the Windows build.
# Usage: test-package.sh [build folder]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

bash "$root/scripts/deps.sh" package
if [ $# -eq 0 ]; then
  build="$root/build/default"
  cmake --preset default -S "$root" >/dev/null
  build_args=(--preset default)
else
  mkdir -p "$1"
  build="$(cd "$1" && pwd)"
  configure=(-S "$root" -B "$build")
  [ -f "$build/CMakeCache.txt" ] || configure+=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
  cmake "${configure[@]}" >/dev/null
  build_args=("$build")
fi
if ! cmake --build "${build_args[@]}" --target package >"$build/package.log" 2>&1; then
  tail -n 40 "$build/package.log"
  echo "package: 0 passed, 1 failed (the package could not be made)"
  exit 1
fi
grep -E '^CPack: - package' "$build/package.log"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
package="$build/quillmark_${version}_$(dpkg --print-architecture).deb"

status=0
bash "$root/tests/package/deb_install_test.sh" "$package" "$build/tests/e2e/desktop_stub" || status=$?
case $status in
  0) echo "package: 1 passed, 0 failed" ;;
  77) echo "package: 0 passed, 0 failed, 1 skipped" ;;
  *) echo "package: 0 passed, 1 failed"; exit 1 ;;
esac

# The source archive builds the same package in another folder. It holds the commit: changes
# not committed yet are in the package and not in the archive, so they are compared once
# committed.
if [ -n "$(git -C "$root" status --porcelain --untracked-files=no 2>/dev/null)" ]; then
  echo "package rebuild: skipped: the working tree has changes not committed, which the source archive lacks"
  exit 0
fi
rebuild="$(mktemp -d)"
trap 'rm -rf "$rebuild"' EXIT
mkdir -p "$rebuild/elsewhere/deeper"
tar -C "$rebuild/elsewhere/deeper" -xJf "$build/quillmark-$version-src.tar.xz"
again="$rebuild/elsewhere/deeper/quillmark-$version"
if ! (cd "$again" && export CCACHE_DISABLE=1 &&
      cmake --preset default -DQUILLMARK_BUILD_TESTS=OFF >"$rebuild/configure.log" 2>&1 &&
      cmake --build --preset default --target package >"$rebuild/package.log" 2>&1); then
  tail -n 40 "$rebuild/configure.log" "$rebuild/package.log"
  echo "package rebuild: 0 passed, 1 failed (the package could not be made from the source archive)"
  exit 1
fi
if cmp -s "$package" "$again/build/default/${package##*/}"; then
  echo "package rebuild: 1 passed, 0 failed (the same bytes from the source archive in $again)"
else
  # Which member differs, for whoever looks into it.
  unpack() { mkdir -p "$2/data" && (cd "$2" && ar x "$1" && tar -C data -xf data.tar.*); }
  unpack "$package" "$rebuild/made"
  unpack "$again/build/default/${package##*/}" "$rebuild/again"
  diff -r "$rebuild/made" "$rebuild/again" || true
  echo "package rebuild: 0 passed, 1 failed (the package made from the source archive differs)"
  exit 1
fi
