// SPDX-License-Identifier: GPL-3.0-or-later
// The text the whole-program benchmarks store and type into: lines of about 70 characters of
// ordinary Portuguese, with its accented letters, made the same on every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

namespace quillmark::bench {

constexpr std::size_t kMB = 1024 * 1024;

inline constexpr std::u16string_view kWords[] = {
    u"ação",    u"não",       u"é",        u"também",  u"café",     u"coração", u"informação",
    u"mãe",     u"pão",       u"você",     u"está",    u"começo",   u"preço",   u"lição",
    u"maçã",    u"além",      u"até",      u"irmão",   u"ligação",  u"serviço", u"relatório",
    u"próximo", u"reunião",   u"amanhã",   u"semana",  u"texto",    u"nota",    u"casa",
    u"trabalho", u"depois",   u"para",     u"com",     u"uma",      u"que",     u"de",
    u"o",       u"a",         u"e",        u"do",      u"da",       u"em",      u"por",
    u"mais",    u"como",      u"sobre",    u"muito",   u"dia",      u"hoje",    u"cliente",
    u"pedido",  u"entrega",   u"valor",    u"conta",   u"lista",    u"compras", u"ligar",
    u"enviar",  u"Lisboa",    u"Porto",    u"12",      u"2024",     u"R$",      u"ok",
};

// About `size` characters (a little more: the last line is finished) in lines of 55..85
// characters ending in CR LF. mt19937's raw output is the same everywhere.
inline std::u16string makeText(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::u16string out;
    out.reserve(size + 256);
    while (out.size() < size) {
        const std::size_t width = 55 + random() % 31;
        const std::size_t start = out.size();
        for (bool first = true; out.size() - start < width; first = false) {
            if (!first) {
                if (random() % 10 == 0) out.push_back(u',');
                out.push_back(u' ');
            }
            out.append(kWords[random() % std::size(kWords)]);
        }
        out.push_back(u'.');
        out.append(u"\r\n");
    }
    return out;
}

// About `size` characters of history as the program writes it: entries of 20 lines of makeText,
// each after a separator line (71 low lines and a lone CR, so that it ends in CR CR LF) and a
// date stamp.
inline std::u16string makeHistory(std::size_t size, std::uint32_t seed) {
    const std::u16string text = makeText(size, seed);
    std::u16string out;
    out.reserve(size + size / 8);
    std::size_t lines = 0;
    for (std::size_t start = 0; start < text.size() && out.size() < size;) {
        const std::size_t end = text.find(u"\r\n", start) + 2;
        if (lines++ % 20 == 0) {
            out.append(71, u'_');
            out.append(u"\r\r\n09/03/2026 09:05:03\r\n");
        }
        out.append(text, start, end - start);
        start = end;
    }
    return out;
}

// One line of `size` characters: makeText with its line breaks taken out.
inline std::u16string makeLine(std::size_t size, std::uint32_t seed) {
    const std::u16string text = makeText(size + size / 8, seed);
    std::u16string line;
    line.reserve(size);
    for (char16_t c : text)
        if (c != u'\r' && c != u'\n' && line.size() < size) line.push_back(c);
    return line;
}

// Every character of makeText is in Latin-1, where Windows-1252 agrees with it byte for byte.
inline std::string toLatin1(std::u16string_view text) {
    std::string out(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i) out[i] = char(text[i]);
    return out;
}

}  // namespace quillmark::bench
