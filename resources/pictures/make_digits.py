#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes digito_verde_1..8.svg and digito_vermelho_1..8.svg (15 x 15) beside this file.

Each digit is the DejaVu Sans Bold outline turned into a path, so the pictures do not
depend on the fonts of the machine that shows them. Needs fontTools
(Debian: python3-fonttools) and fonts-dejavu-core.
"""
import os
import sys

from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTFont

FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf'
SIZE = 15          # picture width and height
DIGIT_HEIGHT = 13  # height of a flat-topped digit, in pixels
BASELINE = 14      # whole pixel, so the flat bottoms stay sharp
COLOURS = {'verde': '#1a9a1a', 'vermelho': '#d01010'}


def number(v):
    s = ('%.2f' % v).rstrip('0').rstrip('.')
    return '0' if s in ('', '-0') else s


def vertical_edges(glyphs, name):
    """(x, length) of the straight vertical edges of a glyph, font units."""
    rec = DecomposingRecordingPen(glyphs)
    glyphs[name].draw(rec)
    edges = []
    last = None
    for op, args in rec.value:
        if op == 'moveTo':
            last = args[0]
        elif op == 'lineTo':
            pt = args[0]
            if last is not None and pt[0] == last[0]:
                edges.append((pt[0], abs(pt[1] - last[1])))
            last = pt
        elif op in ('qCurveTo', 'curveTo'):
            last = args[-1]
    return edges


def sharpest_shift(glyphs, name, scale, dx):
    """Sideways nudge, at most 0.4 px, that puts the vertical edges nearest whole pixels."""
    edges = vertical_edges(glyphs, name)
    if not edges:
        return 0.0
    best, best_cost = 0.0, None
    for i in range(-8, 9):
        shift = i * 0.05
        cost = 0.0
        for x, length in edges:
            px = x * scale + dx + shift
            cost += abs(px - round(px)) * length
        cost += abs(shift) * 0.1 * sum(length for _, length in edges)
        if best_cost is None or cost < best_cost:
            best, best_cost = shift, cost
    return best


def digit_path(font, ch):
    glyphs = font.getGlyphSet()
    name = font.getBestCmap()[ord(ch)]
    bounds = BoundsPen(glyphs)
    glyphs[name].draw(bounds)
    xmin, _, xmax, _ = bounds.bounds
    cap_height = 1493.0  # DejaVu Sans Bold capital and figure height, font units
    scale = DIGIT_HEIGHT / cap_height
    centred = SIZE / 2.0 - (xmin + xmax) / 2.0 * scale
    dx = centred + sharpest_shift(glyphs, name, scale, centred)
    pen = SVGPathPen(glyphs, ntos=number)
    glyphs[name].draw(TransformPen(pen, (scale, 0, 0, -scale, dx, BASELINE)))
    return pen.getCommands()


def main():
    out = os.path.dirname(os.path.abspath(__file__))
    font = TTFont(sys.argv[1] if len(sys.argv) > 1 else FONT)
    for colour, rgb in COLOURS.items():
        for n in range(1, 9):
            d = digit_path(font, str(n))
            svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" '
                   f'viewBox="0 0 {SIZE} {SIZE}">\n'
                   f'  <path d="{d}" fill="{rgb}"/>\n'
                   '</svg>\n')
            with open(os.path.join(out, f'digito_{colour}_{n}.svg'), 'w') as f:
                f.write(svg)


if __name__ == '__main__':
    main()
