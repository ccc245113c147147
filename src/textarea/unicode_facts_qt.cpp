// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's Unicode tables for caret motion: the clusters its line layout draws and places the caret
// between, so the caret stops where a QPlainTextEdit's does.
#include <QChar>
#include <QTextBoundaryFinder>

#include "textarea/caret_motion.h"

namespace quillmark::text {
namespace {

class QtUnicodeFacts final : public UnicodeFacts {
public:
    void clusterBoundaries(std::u16string_view piece, std::vector<std::size_t>& out) const override {
        if (piece.size() < 2) return;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, reinterpret_cast<const QChar*>(piece.data()),
                                   qsizetype(piece.size()));
        for (qsizetype at = finder.toNextBoundary(); at > 0 && std::size_t(at) < piece.size(); at = finder.toNextBoundary())
            out.push_back(std::size_t(at));
    }

    WordClass wordClass(char16_t c) const override {
        const QChar q(c);
        if (q.isSpace()) return WordClass::Space;
        if (q.isLetterOrNumber() || q.isMark() || c == u'_') return WordClass::Word;
        return WordClass::Other;
    }
};

}  // namespace

const UnicodeFacts& qtUnicodeFacts() {
    static const QtUnicodeFacts facts;
    return facts;
}

}  // namespace quillmark::text
