#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes src/textarea/fold_table.inc: what each code point becomes for loose and for exact matching
# (text_search), and the properties the matcher asks of it, from the Unicode data of the Python
# running it: python3 scripts/make-fold-table.py [OUTPUT].
# The table follows Qt's Unicode version (14.0 for Qt 6.4: Python 3.11), which text_search.cpp
# checks; run it with another Python when Qt moves on, and change the check with it.
#
# A code point's fold: NFD, then full case folding (str.casefold), then NFD again, then every
# nonspacing mark (general category Mn) dropped but the overlays (combining class 1), which make
# another sign of theirs: "≠" is "=" with U+0338, and no accent; a default-ignorable code point (soft
# hyphen, zero-width space and joiners, variation selectors...) folds to nothing. For exact
# matching a code point becomes its NFD (canonical equivalence only). Each property: the canonical
# combining class, whether it is a mark (category M), a word character (letters, numbers, marks,
# connector punctuation) or default-ignorable. Two stages: a block number for each 2^shift
# code points, then per code point of a block 0 (itself) or the number of its fold. Hangul
# syllables stay out of the table: their decomposition is arithmetic, done in the code.
import os
import sys
import unicodedata

HANGUL_FIRST, HANGUL_COUNT = 0xAC00, 11172


def fold(c):
    s = unicodedata.normalize("NFD", chr(c)).casefold()
    s = unicodedata.normalize("NFD", s)
    return "".join(ch for ch in s if unicodedata.category(ch) != "Mn" or unicodedata.combining(ch) == 1)


# Default_Ignorable_Code_Point of Unicode 14.0 (DerivedCoreProperties.txt), which unicodedata lacks.
IGNORABLE = [(0x00AD, 0x00AD), (0x034F, 0x034F), (0x061C, 0x061C), (0x115F, 0x1160), (0x17B4, 0x17B5),
             (0x180B, 0x180F), (0x200B, 0x200F), (0x202A, 0x202E), (0x2060, 0x206F), (0x3164, 0x3164),
             (0xFE00, 0xFE0F), (0xFEFF, 0xFEFF), (0xFFA0, 0xFFA0), (0xFFF0, 0xFFF8), (0x1BCA0, 0x1BCA3),
             (0x1D173, 0x1D17A), (0xE0000, 0xE0FFF)]


def ignorable(c):
    return any(low <= c <= high for low, high in IGNORABLE)


def exact(c):
    return unicodedata.normalize("NFD", chr(c))


def properties(c):
    ch = chr(c)
    category = unicodedata.category(ch)
    mark = category.startswith("M")
    word = category[0] in "LNM" or category == "Pc"
    return unicodedata.combining(ch) | (mark << 8) | (word << 9) | (ignorable(c) << 10)


def hangul(c):
    index = c - HANGUL_FIRST
    jamo = [0x1100 + index // 588, 0x1161 + index % 588 // 28]
    if index % 28:
        jamo.append(0x11A7 + index % 28)
    return "".join(map(chr, jamo))


def folds(how):
    """{code point: how(c)} for every code point that is not its own."""
    out = {}
    for c in range(0x110000):
        if 0xD800 <= c <= 0xDFFF:
            continue  # a lone surrogate is itself
        f = how(c)
        if HANGUL_FIRST <= c < HANGUL_FIRST + HANGUL_COUNT:
            assert f == hangul(c), hex(c)  # the code's arithmetic gives the same
            continue
        if f != chr(c):
            out[c] = f
    return out


def tables(table, shift):
    size = 1 << shift
    blocks, numbers, stage1 = [], {}, []
    identity = (0,) * size
    numbers[identity] = 0  # block 0 is all identity: the code skips it when it lists candidates
    blocks.append(identity)
    for start in range(0, 0x110000, size):
        block = tuple(table.get(c, 0) for c in range(start, start + size))
        if block not in numbers:
            numbers[block] = len(blocks)
            blocks.append(block)
        stage1.append(numbers[block])
    return stage1, blocks


def rows(values, width, per_line):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append("    " + " ".join(f"0x{v:0{width}X}," for v in values[i:i + per_line]))
    return "\n".join(lines)


def sequence_tables(prefix, all_folds):
    """The two stages and the text of a mapping to sequences, as C++ declarations."""
    sequences, text, starts, index = {}, [], [0], {}
    for c in sorted(all_folds):
        f = all_folds[c]
        if f not in sequences:
            sequences[f] = len(sequences) + 1
            text.extend(ord(ch) for ch in f)
            starts.append(len(text))
        index[c] = sequences[f]
    assert len(sequences) < 0x10000
    shift, stage1, stage2, stage1_type, size = two_stages(index, 2)
    size += len(starts) * 2 + len(text) * 4
    code = f"""constexpr unsigned k{prefix}Shift = {shift};  // code points per block: 1 << k{prefix}Shift

// The block of each 1 << k{prefix}Shift code points; block 0 is all identity.
constexpr {stage1_type} k{prefix}Blocks[{len(stage1)}] = {{
{rows(stage1, 2 if stage1_type == "std::uint8_t" else 4, 16)}
}};

// Per code point of a block: 0, the code point is itself; k, it becomes
// k{prefix}Text[k{prefix}Starts[k - 1], k{prefix}Starts[k]) (empty: nothing).
constexpr std::uint16_t k{prefix}Index[{len(stage2)}] = {{
{rows(stage2, 4, 16)}
}};

constexpr std::uint16_t k{prefix}Starts[{len(starts)}] = {{
{rows(starts, 4, 16)}
}};

constexpr char32_t k{prefix}Text[{len(text)}] = {{
{rows(text, 5, 12)}
}};
"""
    return code, size, len(sequences)


def two_stages(index, value_bytes):
    def cost(shift):
        stage1, blocks = tables(index, shift)
        return len(stage1) * (1 if len(blocks) <= 256 else 2) + len(blocks) * (1 << shift) * value_bytes
    shift = min(range(5, 10), key=cost)
    stage1, blocks = tables(index, shift)
    stage1_type = "std::uint8_t" if len(blocks) <= 256 else "std::uint16_t"
    stage2 = [v for block in blocks for v in block]
    return shift, stage1, stage2, stage1_type, cost(shift)


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "src", "textarea", "fold_table.inc")
    loose = folds(lambda c: "" if ignorable(c) else fold(c))
    exacts = folds(exact)
    # The code folds ASCII itself, and keeps folds in a buffer of kFoldMaxLength.
    assert all(loose.get(c, chr(c)) == chr(c).lower() for c in range(0x80))
    assert all(c not in exacts for c in range(0x80))
    max_length = max(len(f) for f in list(loose.values()) + list(exacts.values()))
    assert max_length <= 4
    # A decomposition never puts a starter after a mark: a run of marks is reordered alone.
    assert all(not any(unicodedata.combining(a) and not unicodedata.combining(b) for a, b in zip(f, f[1:]))
               for f in list(loose.values()) + list(exacts.values()))
    loose_code, loose_size, loose_count = sequence_tables("Fold", loose)
    exact_code, exact_size, _ = sequence_tables("Exact", exacts)
    props = {c: properties(c) for c in range(0x110000) if properties(c) != 0}
    pshift, pstage1, pstage2, ptype, psize = two_stages(props, 2)

    with open(output, "w", encoding="utf-8", newline="\n") as out:
        out.write(f"""// SPDX-License-Identifier: GPL-3.0-or-later
// Generated by scripts/make-fold-table.py from Unicode {unicodedata.unidata_version} (Python's unicodedata); do not edit.
// What each code point becomes for loose matching (NFD, full case folding, NFD again, nonspacing
// marks (Mn) but the overlays dropped, default-ignorables dropped) and for exact matching (NFD),
// and its properties. {loose_size + exact_size + psize} bytes of constant data. Hangul syllables are not here (arithmetic).

constexpr char kFoldUnicodeVersion[] = "{unicodedata.unidata_version}";
constexpr std::size_t kFoldMaxLength = {max_length};

{loose_code}
{exact_code}
// Per code point: the canonical combining class (bits 0-7), a mark (bit 8), a word character (bit 9),
// default-ignorable (bit 10).
constexpr unsigned kPropertyShift = {pshift};
constexpr {ptype} kPropertyBlocks[{len(pstage1)}] = {{
{rows(pstage1, 2 if ptype == "std::uint8_t" else 4, 16)}
}};

constexpr std::uint16_t kPropertyIndex[{len(pstage2)}] = {{
{rows(pstage2, 4, 16)}
}};
""")
    print(f"{output}: Unicode {unicodedata.unidata_version}, {len(loose)} code points not their own fold, "
          f"{loose_count} folds, {len(exacts)} decompositions, {loose_size + exact_size + psize} bytes")


if __name__ == "__main__":
    main()
