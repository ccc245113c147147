// SPDX-License-Identifier: GPL-3.0-or-later
// The directions of a line's characters, and its cuts that keep their order (line_directions.h).
#include "textarea/line_directions.h"

#include <QChar>

#include "text/characters.h"

namespace quillmark::text {
namespace {

// The bidirectional types the resolution tells apart; the explicit controls are BN here.
enum class Type : std::uint8_t { L, R, AL, EN, ES, ET, AN, CS, NSM, BN, B, S, WS, ON };

Type typeFromQt(char32_t c) {
    switch (QChar::direction(c)) {
        case QChar::DirL: return Type::L;
        case QChar::DirR: return Type::R;
        case QChar::DirAL: return Type::AL;
        case QChar::DirEN: return Type::EN;
        case QChar::DirES: return Type::ES;
        case QChar::DirET: return Type::ET;
        case QChar::DirAN: return Type::AN;
        case QChar::DirCS: return Type::CS;
        case QChar::DirNSM: return Type::NSM;
        case QChar::DirB: return Type::B;
        case QChar::DirS: return Type::S;
        case QChar::DirWS: return Type::WS;
        case QChar::DirON:
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
        case QChar::DirPDI: return Type::ON;
        default: return Type::BN;  // BN and the embeddings and overrides
    }
}

// The types of the first 256 code points, looked up once: most of a line's characters.
struct LatinTypes {
    Type types[256];
    LatinTypes() {
        for (char32_t c = 0; c < 256; ++c) types[c] = typeFromQt(c);
    }
};

Type typeOf(char32_t c) {
    static const LatinTypes latin;
    if (c < 256) return latin.types[c];
    if (c >= 0x05D0 && c <= 0x05EA) return Type::R;   // the Hebrew letters
    if (c >= 0x0620 && c <= 0x064A) return Type::AL;  // the Arabic letters
    return typeFromQt(c);
}

char32_t codePointAt(std::u16string_view text, std::size_t at) {
    const char16_t c = text[at];
    if (isHighSurrogate(c) && at + 1 < text.size() && isLowSurrogate(text[at + 1]))
        return fromSurrogates(c, text[at + 1]);
    if (isLowSurrogate(c) && at > 0 && isHighSurrogate(text[at - 1])) return fromSurrogates(text[at - 1], c);
    return c;
}

// Below Hebrew every character runs left to right or is neutral.
constexpr char16_t kFirstRightToLeft = u'\u0590';

bool isNeutral(Type t) { return t == Type::B || t == Type::S || t == Type::WS || t == Type::ON; }

// The direction a number or a letter gives the neutrals beside it.
Type sideOf(Type t) { return t == Type::L ? Type::L : Type::R; }

// The levels of `text`'s characters (both halves of a surrogate pair alike), with a right-to-left
// letter after it or not; in one buffer that first holds their types, so that a line of ten
// million characters takes ten million bytes beside its text.
std::vector<std::uint8_t> resolve(std::u16string_view text, bool rightToLeftAfter) {
    const std::size_t n = text.size();
    std::vector<std::uint8_t> buffer(n);
    Type* const t = reinterpret_cast<Type*>(buffer.data());
    const Type sos = Type::L, eos = rightToLeftAfter ? Type::R : Type::L;
    // W1: a mark (and a control, which the algorithm removes) takes its predecessor's type.
    // W2, W3: European numbers after Arabic letters are Arabic; Arabic letters are R.
    Type previous = sos, strong = sos;
    for (std::size_t i = 0; i < n; ++i) {
        Type x = typeOf(codePointAt(text, i));
        if (x == Type::NSM || x == Type::BN) x = previous;
        previous = x;
        if (x == Type::L || x == Type::R || x == Type::AL)
            strong = x;
        else if (x == Type::EN && strong == Type::AL)
            x = Type::AN;
        t[i] = x == Type::AL ? Type::R : x;
    }
    // W4: one separator between two numbers of a kind; W5: terminators beside a European number.
    for (std::size_t i = 1; i + 1 < n; ++i) {
        if (t[i] == Type::ES && t[i - 1] == Type::EN && t[i + 1] == Type::EN) t[i] = Type::EN;
        if (t[i] == Type::CS && t[i - 1] == t[i + 1] && (t[i - 1] == Type::EN || t[i - 1] == Type::AN))
            t[i] = t[i - 1];
    }
    for (std::size_t i = 0; i < n;) {
        if (t[i] != Type::ET) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && t[j] == Type::ET) ++j;
        if ((i > 0 && t[i - 1] == Type::EN) || (j < n && t[j] == Type::EN))
            for (std::size_t k = i; k < j; ++k) t[k] = Type::EN;
        i = j;
    }
    // W6, W7.
    strong = sos;
    for (std::size_t i = 0; i < n; ++i) {
        Type& x = t[i];
        if (x == Type::ES || x == Type::ET || x == Type::CS) x = Type::ON;
        if (x == Type::L || x == Type::R)
            strong = x;
        else if (x == Type::EN && strong == Type::L)
            x = Type::L;
    }
    // N1, N2: neutrals between two sides alike take their direction, else the paragraph's;
    // then I1: the levels.
    const auto level = [](Type x) -> std::uint8_t { return x == Type::L ? 0 : x == Type::R ? 1 : 2; };
    for (std::size_t i = 0; i < n;) {
        if (!isNeutral(t[i])) {
            buffer[i] = level(t[i]);
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && isNeutral(t[j])) ++j;
        // The level before stands for its type: 0 left to right, anything else right to left.
        const Type before = i == 0 ? sos : buffer[i - 1] == 0 ? Type::L : Type::R;
        const Type after = j == n ? eos : sideOf(t[j]);
        const std::uint8_t side = before == after && before == Type::R ? 1 : 0;
        for (std::size_t k = i; k < j; ++k) buffer[k] = side;
        i = j;
    }
    // L1: a tab or a paragraph break, and the spaces before it, at the paragraph's level.
    for (std::size_t i = 0; i < n; ++i) {
        if (text[i] >= u' ' && text[i] != u'\u0085' && text[i] != u'\u2029') continue;
        const Type x = typeOf(text[i]);
        if (x != Type::S && x != Type::B) continue;
        buffer[i] = 0;
        for (std::size_t k = i; k > 0; --k) {
            const Type y = typeOf(codePointAt(text, k - 1));
            if (y != Type::WS && y != Type::BN) break;
            buffer[k - 1] = 0;
        }
    }
    return buffer;
}

bool isRightToLeftLetter(Type t) { return t == Type::R || t == Type::AL; }

}  // namespace

bool mayRunRightToLeft(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] < kFirstRightToLeft) continue;
        switch (QChar::direction(codePointAt(text, i))) {
            case QChar::DirR:
            case QChar::DirAL:
            case QChar::DirAN:
            case QChar::DirRLE:
            case QChar::DirRLO:
            case QChar::DirLRE:
            case QChar::DirLRO:
            case QChar::DirPDF:
            case QChar::DirRLI:
            case QChar::DirLRI:
            case QChar::DirFSI:
            case QChar::DirPDI: return true;
            default: break;
        }
    }
    return false;
}

bool startsStrong(std::u16string_view text, std::size_t at) {
    if (at >= text.size() || isLowSurrogate(text[at])) return false;
    const Type t = typeOf(codePointAt(text, at));
    return t == Type::L || isRightToLeftLetter(t);
}

bool startsRightToLeft(std::u16string_view text, std::size_t at) {
    return at < text.size() && !isLowSurrogate(text[at]) && isRightToLeftLetter(typeOf(codePointAt(text, at)));
}

bool mayEndRightToLeftPiece(std::u16string_view text, std::size_t at) {
    if (at == 0 || at > text.size()) return false;
    const Type t = typeOf(codePointAt(text, at - 1));
    return isRightToLeftLetter(t) || t == Type::WS;
}

std::vector<LinePiece> cutByDirection(std::u16string_view text, std::size_t target, Neighbours neighbours) {
    const std::size_t n = text.size();
    const std::vector<std::uint8_t> level = resolve(text, neighbours.rightToLeftAfter);
    const auto type = [&](std::size_t p) { return typeOf(codePointAt(text, p)); };
    // Where no piece may end: inside a character as the user sees it.
    const auto whole = [&](std::size_t p) {
        return p > 0 && p < n && !isLowSurrogate(text[p]) && !QChar::isMark(codePointAt(text, p)) &&
               text[p] != u'\u200D' && text[p - 1] != u'\u200D';
    };
    const auto leftToRightCut = [&](std::size_t p) { return whole(p) && level[p - 1] == 0 && level[p] == 0; };
    const auto rightToLeftCut = [&](std::size_t p) {
        return whole(p) && level[p - 1] == 1 && level[p] == 1 && isRightToLeftLetter(type(p)) &&
               (isRightToLeftLetter(type(p - 1)) || type(p - 1) == Type::WS);
    };
    const auto stretchEnd = [&](std::size_t p) {
        while (p < n && level[p] > 0) ++p;
        return p;
    };
    // A cut near `at + target` that `fits`, after a space where one is near; failing any within a
    // few pieces, the first place that keeps a character whole.
    const auto cutNear = [&](std::size_t at, std::size_t end, auto fits) {
        const std::size_t aim = at + target;
        for (std::size_t p = aim; p > aim - 32; --p)
            if (text[p - 1] == u' ' && fits(p)) return p;
        const std::size_t most = std::min(end, at + 4 * target);
        for (std::size_t p = aim; p < most; ++p)
            if (fits(p)) return p;
        for (std::size_t p = most; p < end; ++p)
            if (whole(p)) return p;
        return end;
    };

    std::vector<LinePiece> pieces;
    pieces.reserve(n / target + 1);
    std::size_t at = 0;
    while (at < n) {
        if (level[at] > 0) {
            const std::size_t end = stretchEnd(at);
            const bool continued = (at == 0 && neighbours.rightToLeftBefore) || (end == n && neighbours.rightToLeftAfter);
            if (continued || end - at > target) {
                while (at < end) {
                    const std::size_t cut = end - at <= target + target / 2 ? end : cutNear(at, end, rightToLeftCut);
                    pieces.push_back({at, cut - at, true});
                    at = cut;
                }
                continue;
            }
        }
        // A long right-to-left stretch starts pieces of its own.
        const auto startsLongStretch = [&](std::size_t p) {
            if (level[p - 1] != 0 || level[p] == 0) return false;
            const std::size_t end = stretchEnd(p);
            return end - p > target || (end == n && neighbours.rightToLeftAfter);
        };
        std::size_t cut = n;
        const std::size_t aim = std::min(n, at + target + target / 2);
        for (std::size_t p = at + 1; p < aim; ++p)
            if (startsLongStretch(p)) {
                cut = p;
                break;
            }
        if (cut == n && n - at > target + target / 2)
            cut = cutNear(at, n, [&](std::size_t p) { return leftToRightCut(p) || startsLongStretch(p); });
        pieces.push_back({at, cut - at, false});
        at = cut;
    }
    return pieces;
}

}  // namespace quillmark::text
