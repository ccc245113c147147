// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's Unicode tables for caret motion: the clusters its line layout draws and places the caret
// between, so the caret stops where a QPlainTextEdit's does.
#include <QChar>
#include <QTextBoundaryFinder>

#include <optional>

#include "text/characters.h"
#include "textarea/caret_motion.h"

namespace quillmark::text {
namespace {

// The script of the character at i, a pair as one; what stays with the character before it
// (a mark, a joiner, the second half of a pair) none of its own.
std::optional<QChar::Script> scriptAt(std::u16string_view s, std::size_t i) {
    const char16_t c = s[i];
    if (isLowSurrogate(c) || QChar(c).isMark()) return std::nullopt;
    if (isHighSurrogate(c) && i + 1 < s.size() && isLowSurrogate(s[i + 1]))
        return QChar::script(fromSurrogates(c, s[i + 1]));
    const QChar::Script script = QChar::script(char32_t(c));
    if (script == QChar::Script_Inherited) return std::nullopt;
    return script;
}

// The boundaries strictly inside `run`, which starts at `offset` of its piece.
void boundariesOf(std::u16string_view run, std::size_t offset, std::vector<std::size_t>& out) {
    if (run.size() < 2) return;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, reinterpret_cast<const QChar*>(run.data()), qsizetype(run.size()));
    for (qsizetype at = finder.toNextBoundary(); at > 0 && std::size_t(at) < run.size(); at = finder.toNextBoundary())
        out.push_back(offset + std::size_t(at));
}

class QtUnicodeFacts final : public UnicodeFacts {
public:
    void clusterBoundaries(std::u16string_view piece, std::vector<std::size_t>& out) const override {
        // Qt's finder lets the rules of a script such as Thai or Devanagari decide every boundary
        // of a run it takes for that script, and parts emoji sequences and even surrogate pairs
        // beside it: each run of one script is asked about on its own.
        std::size_t from = 0;
        while (from < piece.size()) {
            std::optional<QChar::Script> script = scriptAt(piece, from);
            std::size_t to = from + 1;
            for (; to < piece.size(); ++to) {
                const std::optional<QChar::Script> next = scriptAt(piece, to);
                if (next && script && next != script) break;
                if (!script) script = next;
            }
            boundariesOf(piece.substr(from, to - from), from, out);
            if (to < piece.size()) out.push_back(to);
            from = to;
        }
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
