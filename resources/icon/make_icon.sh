#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Regenerates the program icon's PNGs and quillmark.ico from the SVG drawings beside
# this script. The generated files are kept in the repository, so building the
# program never needs this script.
#
# Needs rsvg-convert (Debian: librsvg2-bin) and ImageMagick's convert (Debian: imagemagick).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
cd "$here"

for tool in rsvg-convert convert; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "make_icon.sh: $tool not found (apt-get install librsvg2-bin imagemagick)" >&2
        exit 1
    fi
done

# 16 px has its own drawing, tuned to the pixel grid; the other sizes scale the big one.
rsvg-convert -w 16 -h 16 quillmark-16.svg -o quillmark-16.png
for size in 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" quillmark.svg -o "quillmark-$size.png"
done

# One .ico holding 16, 24, 32, 48 and 64 px images with their alpha channel.
convert quillmark-16.png quillmark-24.png quillmark-32.png quillmark-48.png quillmark-64.png quillmark.ico

echo "make_icon.sh: wrote quillmark-{16,24,32,48,64,128,256}.png and quillmark.ico"
