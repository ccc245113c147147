// SPDX-License-Identifier: GPL-3.0-or-later
// What tests do inside a text model, kept out of its interface: breaking an invariant on purpose,
// for check() to find.
#pragma once

#include "textarea/text_model.h"

namespace quillmark::text {

struct TextModelProbe {
    enum class Break { Gap, Longest, BlockTooLarge, BlockSum, BlockLongest, TreeSum };
    static void breakInvariant(TextModel& model, Break what) {
        switch (what) {
            case Break::Gap: model.gapStart_ = model.length_ + 1; break;
            case Break::Longest: model.longest_ = model.length_ + 1; break;
            case Break::BlockTooLarge: model.lines_.breakForTest(LineIndex::Break::BlockTooLarge); break;
            case Break::BlockSum: model.lines_.breakForTest(LineIndex::Break::BlockSum); break;
            case Break::BlockLongest: model.lines_.breakForTest(LineIndex::Break::BlockLongest); break;
            case Break::TreeSum: model.lines_.breakForTest(LineIndex::Break::TreeSum); break;
        }
    }
};

}  // namespace quillmark::text
