#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds Quillmark and its tests for Windows (mingw-w64) and runs them under Wine: the whole
# program, its window tests and an end-to-end session when there is a Qt for mingw
# (scripts/qt-windows.sh: QUILLMARK_QT_WINDOWS_ARCHIVE names a prebuilt one), else the Qt-free core
# and its tests. Everything lives in build/windows: the build, GoogleTest built for Windows, the
# Wine prefix and the locales the regional tests ask for.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/windows"

# One bound for the whole suite, whatever hangs.
if [ -z "${QUILLMARK_WINDOWS_BOUNDED:-}" ]; then
  export QUILLMARK_WINDOWS_BOUNDED=1
  exec timeout --kill-after=30 1800 bash "$0" "$@"
fi

bash "$root/scripts/deps.sh" windows
mkdir -p "$build"

# The regions the tests run in, made here rather than in the system's locale archive.
export LOCPATH="$build/locale"
for locale in en_US pt_BR; do
  if [ ! -d "$LOCPATH/$locale.UTF-8" ]; then
    mkdir -p "$LOCPATH"
    localedef -i "$locale" -f UTF-8 "$LOCPATH/$locale.UTF-8"
  fi
done

# A Wine of our own: its prefix in the build folder, no display, no add-on installers, quiet, and
# a server that outlives each program but not this script. The server's output goes to a log so
# that it holds no pipe of the build's or ctest's open.
export WINEPREFIX="$build/wineprefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
english=(env LC_ALL=en_US.UTF-8)  # Wine's region and language: the system's texts in English
mkdir -p "$WINEPREFIX"
stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT
trap 'exit 124' TERM INT
stop_wine  # one left by a run that was killed
wineserver -p >"$build/wineserver.log" 2>&1 </dev/null
# wineboot makes the prefix the first time and starts Wine's own background programs every time,
# here, with their output in the log: started by a test they would hold its output pipe open.
[ -f "$WINEPREFIX/system.reg" ] || echo "Making the Wine prefix"
timeout 300 "${english[@]}" wine wineboot --init >"$build/wineboot.log" 2>&1 </dev/null ||
  { tail -n 20 "$build/wineboot.log"; echo "windows: Wine did not start" >&2; exit 1; }
# Wine's own faces where Windows keeps its own: this Wine reads fonts from C:\windows\Fonts and the
# system's, never from its own font folder. Without them Tahoma, Wine's stand-in for Windows' sans
# faces (Microsoft Sans Serif, the boxes' face), is missing: the window falls back to Liberation
# Sans, whose 11-pixel "I" Wine draws left of the box it reports (and Qt cuts it off), and the
# boxes and tooltips to a serif face.
cp -u /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
# ClearType, as Windows has it from the start. With plain grey smoothing this Wine draws some thin
# letters of a small face (Tahoma's 10-pixel "i" and "l") beside the box it reports, and Qt, which
# draws each letter in its box, loses them.
for value in "FontSmoothing /t REG_SZ /d 2" "FontSmoothingType /t REG_DWORD /d 2" \
             "FontSmoothingOrientation /t REG_DWORD /d 1"; do
  # shellcheck disable=SC2086  # the value's words are the command's arguments
  wine reg add 'HKCU\Control Panel\Desktop' /v $value /f >/dev/null 2>&1
done

# GoogleTest built for Windows from the sources Debian ships.
gtest="$build/googletest-install"
if [ ! -f "$gtest/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$build/googletest" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$gtest" >/dev/null
  cmake --build "$build/googletest"
  cmake --install "$build/googletest" >/dev/null
fi

qt_status=0
qt="$(bash "$root/scripts/qt-windows.sh" | tail -n1)" || qt_status=$?
if [ $qt_status -eq 0 ]; then
  echo "windows: the whole program, with Qt from $qt"
  core_only=OFF prefix="$qt;$gtest"
elif [ $qt_status -eq 3 ]; then
  echo "windows: the core only: no Qt for mingw (set QUILLMARK_QT_WINDOWS_ARCHIVE, or make one with scripts/qt-windows.sh --build)"
  core_only=ON prefix="$gtest"
else
  exit $qt_status
fi

# Hunspell for mingw (scripts/hunspell-windows.sh: QUILLMARK_HUNSPELL_WINDOWS_ARCHIVE names it), which
# the whole program needs; without it, the core alone.
hunspell_status=0
hunspell="$(bash "$root/scripts/hunspell-windows.sh" | tail -n1)" || hunspell_status=$?
if [ $hunspell_status -eq 3 ]; then
  echo "windows: no Hunspell for mingw (set QUILLMARK_HUNSPELL_WINDOWS_ARCHIVE): the core only, without spelling"
  hunspell="" core_only=ON prefix="$gtest"
elif [ $hunspell_status -ne 0 ]; then
  exit $hunspell_status
fi

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLMARK_HUNSPELL_ROOT="$hunspell" \
  -DQUILLMARK_CORE_ONLY=$core_only -DCMAKE_PREFIX_PATH="$prefix" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v wine)" >/dev/null
"${english[@]}" cmake --build "$build"
status=0
"${english[@]}" ctest --test-dir "$build" --output-on-failure --no-tests=error --timeout 600 -j2 |
  tee "$build/ctest.log" || status=$?

# The installer and the portable archive, made from this build and tested by installing under
# Wine. They need the whole program.
if [ "$core_only" = OFF ]; then
  version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
  installer_status=0
  if ! "${english[@]}" cmake --build "$build" --target package >"$build/package.log" 2>&1; then
    tail -n 40 "$build/package.log"
    installer_status=1
  fi
  grep -E '^CPack: - package' "$build/package.log" || true
  if [ $installer_status -eq 0 ]; then
    E2E_ARTIFACTS="$build/package-artifacts" "${english[@]}" bash "$root/tests/package/windows_installer_test.sh" "$build/Quillmark-$version-win64.exe" \
      "$build/Quillmark-$version-win64.zip" "$root/tests/e2e/desktop_stub.cpp" "$version" || installer_status=$?
  fi
  # The source archive the packages carry builds the same quillmark.exe in another folder (the
  # program alone, ccache off: about 2 minutes of two cores). It holds the commit: with changes
  # not committed it is not the tree built, and the rebuild waits until they are.
  if [ $installer_status -eq 0 ]; then
    zip="$build/Quillmark-$version-win64.zip"
    top="Quillmark-$version-win64"
    rebuild="$build/rebuild"
    rm -rf "$rebuild" && mkdir -p "$rebuild/elsewhere"
    unzip -p "$zip" "$top/codigo-fonte/quillmark-$version-src.tar.xz" >"$rebuild/source.tar.xz"
    if [ "$(xz -dc "$rebuild/source.tar.xz" | git get-tar-commit-id)" != "$(git -C "$root" rev-parse HEAD 2>/dev/null)" ] ||
       [ -n "$(git -C "$root" status --porcelain --untracked-files=no 2>/dev/null)" ]; then
      echo "windows rebuild: skipped: the working tree is not the commit the source archive holds"
    else
      tar -C "$rebuild/elsewhere" -xJf "$rebuild/source.tar.xz"
      again="$rebuild/elsewhere/quillmark-$version"
      if (export CCACHE_DISABLE=1
          cmake -S "$again" -B "$again/build/windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$again/cmake/mingw-w64.cmake" \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMARK_BUILD_TESTS=OFF -DCMAKE_PREFIX_PATH="$qt" \
            -DQUILLMARK_HUNSPELL_ROOT="$hunspell" \
            -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake &&
          cmake --build "$again/build/windows" --target quillmark &&
          # Stripped as the packages strip it, which stamps it with SOURCE_DATE_EPOCH: the date of
          # the archive's files.
          SOURCE_DATE_EPOCH="$(stat -c %Y "$again/CMakeLists.txt")" \
            cmake --install "$again/build/windows" --component program --strip --prefix "$rebuild/program") \
          >"$rebuild/build.log" 2>&1 &&
         unzip -p "$zip" "$top/quillmark.exe" | cmp -s - "$rebuild/program/quillmark.exe"; then
        echo "windows rebuild: 1 passed, 0 failed (the same quillmark.exe from the source archive in $again)"
      else
        tail -n 30 "$rebuild/build.log"
        echo "windows rebuild: 0 passed, 1 failed (the source archive does not build the packages' quillmark.exe)"
        installer_status=1
      fi
    fi
  fi
  if [ $installer_status -eq 0 ]; then
    echo "windows installer: 1 passed, 0 failed"
  elif [ $installer_status -eq 77 ]; then
    echo "windows installer: 0 passed, 0 failed, 1 skipped"
  else
    echo "windows installer: 0 passed, 1 failed"
    status=1
  fi
else
  echo "windows installer: skipped: without a Qt for mingw there is no program to install"
fi
total=$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$build/ctest.log")
failed=$(sed -n 's/.* \([0-9]*\) tests failed out of .*/\1/p' "$build/ctest.log")
skipped=$(grep -cE '^\s+[0-9]+ - .* \(Skipped\)$' "$build/ctest.log" || true)
if [ -n "$total" ] && [ -n "$failed" ]; then
  echo "windows: $((total - failed - skipped)) passed, $failed failed, $skipped skipped"
fi
exit "$status"
