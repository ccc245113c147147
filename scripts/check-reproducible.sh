#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Two builds of the last commit, in two folders of different names and depths, from its source
# archive, give the same bytes: the Debian package and, with a Qt for mingw
# (QUILLMARK_QT_WINDOWS_ARCHIVE, as for scripts/test-windows.sh), the Windows programs, the
# installer and the portable archive. Each build is of the program alone, without its tests, with
# ccache off: about 6 minutes of CPU in all, 4 of them for Windows. Not a part of scripts/test.sh,
# whose suites build each package once more from its source archive (scripts/test-package.sh the
# Debian package, scripts/test-windows.sh quillmark.exe) and compare that.
# Where build/default and build/windows hold packages of the same commit (scripts/test-package.sh
# and scripts/test-windows.sh make them), their programs are compared too: the source archive in
# the portable archive is the one built, and the Debian package and quillmark.exe must be what it
# builds.
# Usage: check-reproducible.sh [deb|windows|all]   (all, the default: both where there is a Qt)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
what="${1:-all}"
case "$what" in deb|windows|all) ;; *) echo "usage: $0 [deb|windows|all]" >&2; exit 2 ;; esac

bash "$root/scripts/deps.sh" package
version="$(sed -n 's/^project(Quillmark VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
qt=""
if [ "$what" != deb ]; then
  bash "$root/scripts/deps.sh" windows
  status=0
  qt="$(bash "$root/scripts/qt-windows.sh" | tail -n1)" || status=$?
  hunspell="$(bash "$root/scripts/hunspell-windows.sh" | tail -n1)" || status=$?
  if [ $status -ne 0 ]; then
    [ "$what" = windows ] && { echo "reproducible: no Qt or Hunspell for mingw (set QUILLMARK_QT_WINDOWS_ARCHIVE and QUILLMARK_HUNSPELL_WINDOWS_ARCHIVE)" >&2; exit 1; }
    echo "reproducible: the Debian package only: no Qt or Hunspell for mingw (set QUILLMARK_QT_WINDOWS_ARCHIVE and QUILLMARK_HUNSPELL_WINDOWS_ARCHIVE)"
    qt="" what=deb
  fi
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The builds' logs outside the folders built: an unpacked source archive packs all its folder holds.
logs="$work/logs"
mkdir -p "$logs"
# The archive of the commit, as the packages carry it: the portable archive's own where it is of
# this commit.
epoch="$(git -C "$root" log -1 --format=%ct)"
commit="$(git -C "$root" rev-parse HEAD)"
zip="$root/build/windows/Quillmark-$version-win64.zip"
packaged=""
if [ -f "$zip" ] && unzip -p "$zip" "Quillmark-$version-win64/codigo-fonte/quillmark-$version-src.tar.xz" >"$work/source.tar.xz" &&
   [ "$(xz -dc "$work/source.tar.xz" | git get-tar-commit-id)" = "$commit" ]; then
  echo "reproducible: the source archive of $zip"
  packaged=yes
else
  cmake -DSOURCE_DIR="$root" -DBINARY_DIR="$work" -DOUTPUT="$work/source.tar.xz" -DPREFIX="quillmark-$version" \
  -DRECIPES="$(sed -n 's/^QUILLMARK_LIBRARY_RECIPES:STRING=//p' "$root/build/default/CMakeCache.txt" 2>/dev/null)" \
  -DSOURCE_DATE_EPOCH="$epoch" -P "$root/cmake/source_archive.cmake"
fi
folders=("$work/one/quillmark-$version" "$work/a folder/further down/quillmark-$version")
export CCACHE_DISABLE=1
number=0
for folder in "${folders[@]}"; do
  number=$((number + 1))
  mkdir -p "$(dirname "$folder")"
  tar -C "$(dirname "$folder")" -xJf "$work/source.tar.xz"
  if [ "$what" != windows ]; then
    echo "== the Debian package in $folder"
    (cd "$folder" && cmake --preset default -DQUILLMARK_BUILD_TESTS=OFF >/dev/null &&
     cmake --build --preset default --target package >"$logs/deb-$number.log" 2>&1) ||
      { tail -n 30 "$logs/deb-$number.log"; echo "reproducible: the package could not be made"; exit 1; }
  fi
  if [ "$what" != deb ]; then
    echo "== the Windows programs and packages in $folder"
    windows="$folder/build/windows"
    (cmake -S "$folder" -B "$windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$folder/cmake/mingw-w64.cmake" \
       -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMARK_BUILD_TESTS=OFF -DCMAKE_PREFIX_PATH="$qt" \
       -DQUILLMARK_HUNSPELL_ROOT="$hunspell" -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >/dev/null &&
     cmake --build "$windows" --target package >"$logs/windows-$number.log" 2>&1 &&
     SOURCE_DATE_EPOCH="$epoch" cmake --install "$windows" --strip --prefix "$work/programs-$number" >/dev/null) ||
      { tail -n 30 "$logs/windows-$number.log"; echo "reproducible: the Windows packages could not be made"; exit 1; }
  fi
done

outputs=()
[ "$what" = windows ] || outputs+=("build/default/quillmark_${version}_$(dpkg --print-architecture).deb")
[ "$what" = deb ] || outputs+=("build/windows/Quillmark-$version-win64.exe" "build/windows/Quillmark-$version-win64.zip")
failed=0 compared=0
for output in "${outputs[@]}" quillmark.exe quillmark-launcher.exe; do
  if [[ "$output" == build/* ]]; then
    one="${folders[0]}/$output" two="${folders[1]}/$output"
  elif [ "$what" != deb ]; then
    # Installed and stripped as the packages are: strip stamps a Windows program with
    # SOURCE_DATE_EPOCH, or else with the time it runs (the packages set it).
    one="$work/programs-1/$output" two="$work/programs-2/$output"
  else
    continue
  fi
  compared=$((compared + 1))
  if cmp -s "$one" "$two"; then
    echo "same: $output"
  else
    echo "DIFFERENT: $output"
    failed=$((failed + 1))
  fi
done
# What the packages of this checkout hold, against what their source archive builds.
deb="$root/build/default/quillmark_${version}_$(dpkg --print-architecture).deb"
if [ "$what" != windows ] && [ -f "$deb" ] && [ "$(xz -dc "$root/build/default/quillmark-$version-src.tar.xz" 2>/dev/null |
                                                git get-tar-commit-id)" = "$commit" ]; then
  compared=$((compared + 1))
  if cmp -s "$deb" "${folders[0]}/build/default/${deb##*/}"; then echo "same: ${deb#"$root/"} and its rebuild"
  else echo "DIFFERENT: ${deb#"$root/"} and its rebuild"; failed=$((failed + 1)); fi
fi
if [ "$what" != deb ] && [ -n "$packaged" ]; then
  compared=$((compared + 1))
  if unzip -p "$zip" "Quillmark-$version-win64/quillmark.exe" | cmp -s - "$work/programs-1/quillmark.exe"; then
    echo "same: the quillmark.exe of ${zip#"$root/"} and its rebuild"
  else
    echo "DIFFERENT: the quillmark.exe of ${zip#"$root/"} and its rebuild"; failed=$((failed + 1))
  fi
fi
echo "reproducible: $((compared - failed)) the same, $failed different"
[ $failed -eq 0 ]
