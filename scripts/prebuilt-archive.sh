# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that take a library built for Windows as a prebuilt archive
# (qt-windows.sh, hunspell-windows.sh): checking it against the SHA256SUMS beside it and
# unpacking it once into its folder under build/.

# unpack_prebuilt LABEL ARCHIVE WORK PREFIX SIGN: unpacks ARCHIVE into WORK, which must then hold
# PREFIX/SIGN, and notes which archive it was in WORK/.unpacked.
unpack_prebuilt() {
  local label="$1" archive="$2" work="$3" prefix="$4" sign="$5"
  if [ -f "$(dirname "$archive")/SHA256SUMS" ]; then
    (cd "$(dirname "$archive")" && grep " $(basename "$archive")\$" SHA256SUMS | sha256sum --check --quiet) ||
      { echo "$label: $archive does not match its SHA256SUMS" >&2; exit 1; }
  fi
  rm -rf "$prefix" "$work/.unpacked"
  tar -C "$work" -xf "$archive"
  [ -e "$prefix/$sign" ] || { echo "$label: $archive holds no $(basename "$prefix")" >&2; exit 1; }
  note_unpacked "$archive" "$work"
}

# note_unpacked ARCHIVE WORK; unpacked_already ARCHIVE WORK: whether WORK holds that archive, as
# it was, unpacked.
note_unpacked() { echo "$1 $(stat -c %s.%Y "$1")" >"$2/.unpacked"; }
unpacked_already() { [ "$(cat "$2/.unpacked" 2>/dev/null)" = "$1 $(stat -c %s.%Y "$1")" ]; }
