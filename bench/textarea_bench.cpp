// SPDX-License-Identifier: GPL-3.0-or-later
// The text area layer on 1, 10 and 50 MB of text: each TextArea operation beside a bare
// QPlainTextEdit (or Qt's own file calls) doing the same work, and the throughput of the
// line-break rules and the codec.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextCursor>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "bench_text.h"
#include "storage/codec.h"
#include "storage/text_file.h"
#include "textarea/TextArea.h"
#include "textarea/text_rules.h"

namespace {

using quillmark::TextArea;
namespace storage = quillmark::storage;
namespace text = quillmark::text;

using quillmark::bench::kMB;
constexpr int kSizes[] = {1, 10, 50};

// What append line adds: one line of ordinary length.
constexpr std::u16string_view kLine =
    u"Reunião de amanhã: revisão do preço e da ligação com o serviço de café";

using quillmark::bench::makeText;  // the same text as the whole-program benchmarks

// QString::replace takes seconds on 50 MB; the text holds no lone CR.
QString withLfBreaks(std::u16string_view text) {
    QString out(qsizetype(text.size()), Qt::Uninitialized);
    QChar* p = out.data();
    qsizetype n = 0;
    for (const char16_t c : text)
        if (c != text::CR) p[n++] = QChar(c);
    out.truncate(n);
    return out;
}

// One size of test data, made once.
struct Corpus {
    std::u16string text;   // CR LF breaks, Latin-1 letters only
    std::u16string other;  // the same size, differing only in its last character
    std::u16string wide;   // text with a character outside Windows-1252 ending its last line
    QString plain;         // text and other with LF breaks, as a bare QPlainTextEdit takes them
    QString plainOther;
    std::string ansi;      // text in Windows-1252
    std::string utf8;      // text in UTF-8 behind its mark
    QString file;          // ansi, and other in Windows-1252, on disk
    QString otherFile;
};

class Data {
public:
    const Corpus& corpus(int mb) {
        std::unique_ptr<Corpus>& slot = corpora_[mb];
        if (!slot) slot = make(mb);
        return *slot;
    }
    QString path(const QString& name) const { return dir_.filePath(name); }

private:
    std::unique_ptr<Corpus> make(int mb) {
        auto c = std::make_unique<Corpus>();
        c->text = makeText(std::size_t(mb) * kMB, 1234u + std::uint32_t(mb));
        // Differing at the end makes set text's equality check run in full.
        c->other = c->text;
        c->other[c->other.size() - 3] = u'!';
        c->wide = c->text;
        c->wide[c->wide.size() - 3] = u'\u2192';
        c->plain = withLfBreaks(c->text);
        c->plainOther = withLfBreaks(c->other);
        c->ansi = storage::encodeText(c->text);
        c->utf8 = storage::encodeText(c->wide);  // U+2192 is not in the code page: UTF-8 behind its mark
        c->file = path(QStringLiteral("text-%1.txt").arg(mb));
        c->otherFile = path(QStringLiteral("other-%1.txt").arg(mb));
        storage::writeFile(c->file.toStdString(), c->ansi);
        storage::writeFile(c->otherFile.toStdString(), storage::encodeText(c->other));
        return c;
    }

    QTemporaryDir dir_;
    std::map<int, std::unique_ptr<Corpus>> corpora_;
};

Data* data = nullptr;

const Corpus& corpus(const benchmark::State& state) { return data->corpus(int(state.range(0))); }

std::filesystem::path fsPath(const QString& path) { return path.toStdString(); }

// Lets the view lay out and paint what changed, as it would before the user sees it.
void settle() { QCoreApplication::processEvents(); }

// Both sides are shown at the same size and without line wrap (as a text area is), so their
// views do the same layout work.
void show(QWidget& widget) {
    widget.resize(900, 600);
    widget.show();
    settle();
}
void prepare(QPlainTextEdit& edit) {
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    show(edit);
}
void prepare(TextArea& area) { show(area); }

void fail(const QFileDevice& file) { throw std::runtime_error(file.errorString().toStdString()); }

// --- Set text: every iteration replaces N MB by N MB of different text. ---------------------

void setTextArea(benchmark::State& state) {
    const Corpus& c = corpus(state);
    TextArea area;
    prepare(area);
    area.setText(c.other);
    settle();
    bool flip = false;
    for (auto _ : state) {
        area.setText(flip ? c.other : c.text);
        settle();
        flip = !flip;
    }
}

void setTextBare(benchmark::State& state) {
    const Corpus& c = corpus(state);
    QPlainTextEdit edit;
    prepare(edit);
    edit.setPlainText(c.plainOther);
    settle();
    bool flip = false;
    for (auto _ : state) {
        edit.setPlainText(flip ? c.plainOther : c.plain);
        settle();
        flip = !flip;
    }
}

// --- Append line: one line onto N MB, per call. ---------------------------------------------
// A text area also puts the caret after the new line, which scrolls the view; appendPlainText
// scrolls only a view already at the bottom.

void appendLineArea(benchmark::State& state) {
    const Corpus& c = corpus(state);
    TextArea area;
    prepare(area);
    area.setText(c.text);
    settle();
    for (auto _ : state) area.appendLine(kLine);
}

void appendLineBare(benchmark::State& state) {
    const Corpus& c = corpus(state);
    QPlainTextEdit edit;
    prepare(edit);
    edit.setPlainText(c.plain);
    settle();
    const QString line = QString::fromStdU16String(std::u16string(kLine));
    for (auto _ : state) edit.appendPlainText(line);
}

// --- Append lines of: N MB of lines onto an empty area. -------------------------------------

void appendLinesOfArea(benchmark::State& state) {
    const Corpus& c = corpus(state);
    TextArea other;  // never shown: only the target's view takes part
    other.setText(c.text);
    TextArea area;
    prepare(area);
    for (auto _ : state) {
        state.PauseTiming();
        area.setText(u"");
        settle();
        state.ResumeTiming();
        area.appendLinesOf(other);
        settle();
    }
}

void appendLinesOfBare(benchmark::State& state) {
    const Corpus& c = corpus(state);
    QPlainTextEdit edit;
    prepare(edit);
    for (auto _ : state) {
        state.PauseTiming();
        edit.clear();
        settle();
        state.ResumeTiming();
        QTextCursor cursor(edit.document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(c.plain);
        edit.setTextCursor(cursor);
        settle();
    }
}

// --- Load: an N MB Windows-1252 file over N MB of different text. ---------------------------

void loadArea(benchmark::State& state) {
    const Corpus& c = corpus(state);
    const std::filesystem::path file = fsPath(c.file), otherFile = fsPath(c.otherFile);
    TextArea area;
    prepare(area);
    area.loadFromFile(otherFile);
    settle();
    bool flip = false;
    for (auto _ : state) {
        area.loadFromFile(flip ? otherFile : file);
        settle();
        flip = !flip;
    }
}

void loadBare(benchmark::State& state) {
    const Corpus& c = corpus(state);
    QPlainTextEdit edit;
    prepare(edit);
    const auto load = [&](const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) fail(file);
        edit.setPlainText(QString::fromLatin1(file.readAll()));
    };
    load(c.otherFile);
    settle();
    bool flip = false;
    for (auto _ : state) {
        load(flip ? c.otherFile : c.file);
        settle();
        flip = !flip;
    }
}

// --- Save: N MB to a file that already exists; both sides write safely and sync. ------------

void saveArea(benchmark::State& state) {
    const Corpus& c = corpus(state);
    const std::filesystem::path file = fsPath(data->path(QStringLiteral("saved-area.txt")));
    TextArea area;
    prepare(area);
    area.setText(c.text);
    settle();
    for (auto _ : state) area.saveToFile(file);
}

void saveBare(benchmark::State& state) {
    const Corpus& c = corpus(state);
    const QString path = data->path(QStringLiteral("saved-bare.txt"));
    QPlainTextEdit edit;
    prepare(edit);
    edit.setPlainText(c.plain);
    settle();
    for (auto _ : state) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) fail(file);
        file.write(edit.toPlainText().toLatin1());
        if (!file.commit()) fail(file);
    }
}

// --- Copy all: select all of N MB and copy it to the clipboard, as the Copiar command does. ---

void copyAllArea(benchmark::State& state) {
    const Corpus& c = corpus(state);
    TextArea area;
    prepare(area);
    area.setText(c.text);
    settle();
    for (auto _ : state) {
        area.selectAll();
        area.copy();
        settle();
    }
}

void copyAllBare(benchmark::State& state) {
    const Corpus& c = corpus(state);
    QPlainTextEdit edit;
    prepare(edit);
    edit.setPlainText(c.plain);
    settle();
    for (auto _ : state) {
        edit.selectAll();
        edit.copy();
        settle();
    }
}

// --- The rules and the codec alone. -------------------------------------------------------

void rates(benchmark::State& state, std::size_t bytes, std::size_t chars) {
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(chars));
}

void forSetText(benchmark::State& state) {
    const Corpus& c = corpus(state);
    for (auto _ : state) {
        std::u16string out = text::forSetText(c.text);
        benchmark::DoNotOptimize(out.data());
    }
    rates(state, c.text.size() * sizeof(char16_t), c.text.size());
}

void decodeAnsi(benchmark::State& state) {
    const Corpus& c = corpus(state);
    for (auto _ : state) {
        std::u16string out = storage::decodeText(c.ansi);
        benchmark::DoNotOptimize(out.data());
    }
    rates(state, c.ansi.size(), c.text.size());
}

void decodeUtf8(benchmark::State& state) {
    const Corpus& c = corpus(state);
    for (auto _ : state) {
        std::u16string out = storage::decodeText(c.utf8);
        benchmark::DoNotOptimize(out.data());
    }
    rates(state, c.utf8.size(), c.text.size());
}

void encodeAnsi(benchmark::State& state) {
    const Corpus& c = corpus(state);
    for (auto _ : state) {
        std::string out = storage::encodeText(c.text);
        benchmark::DoNotOptimize(out.data());
    }
    rates(state, c.text.size() * sizeof(char16_t), c.text.size());
}

// The worst case: the code page is tried to the very end before UTF-8 takes over.
void encodeUtf8(benchmark::State& state) {
    const Corpus& c = corpus(state);
    for (auto _ : state) {
        std::string out = storage::encodeText(c.wide);
        benchmark::DoNotOptimize(out.data());
    }
    rates(state, c.wide.size() * sizeof(char16_t), c.wide.size());
}

// --- Registration: each TextArea case right beside its baseline, size by size. -------------

using Function = void (*)(benchmark::State&);

enum class Kind {
    Widget,   // one whole operation per iteration; 50 MB takes seconds
    PerCall,  // a cheap call repeated on a big area
    Core,     // no widget; as many iterations as half a second takes
};

int widgetIterations(int mb) { return mb <= 1 ? 10 : mb <= 10 ? 6 : 4; }

void add(const std::string& name, Function function, int mb, Kind kind) {
    // A failure ends the case with its message instead of ending the program.
    const auto guarded = [function](benchmark::State& state) {
        try {
            function(state);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
    };
    benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name.c_str(), guarded);
    b->Arg(mb)->UseRealTime();
    switch (kind) {
    case Kind::Widget:
        b->Unit(benchmark::kMillisecond)->Iterations(widgetIterations(mb));
        break;
    case Kind::PerCall:
        b->Unit(benchmark::kMicrosecond)->Iterations(500);
        break;
    case Kind::Core:
        b->Unit(benchmark::kMillisecond);
        break;
    }
}

void registerAll() {
    struct Pair {
        const char* operation;
        Function area;
        Function bare;
        Kind kind;
    };
    const Pair pairs[] = {
        {"SetText", setTextArea, setTextBare, Kind::Widget},
        {"AppendLine", appendLineArea, appendLineBare, Kind::PerCall},
        {"AppendLinesOf", appendLinesOfArea, appendLinesOfBare, Kind::Widget},
        {"Load", loadArea, loadBare, Kind::Widget},
        {"Save", saveArea, saveBare, Kind::Widget},
        {"CopyAll", copyAllArea, copyAllBare, Kind::Widget},
    };
    for (const Pair& p : pairs) {
        for (const int mb : kSizes) {
            add(std::string(p.operation) + "/TextArea", p.area, mb, p.kind);
            add(std::string(p.operation) + "/QPlainTextEdit", p.bare, mb, p.kind);
        }
    }
    const std::pair<const char*, Function> core[] = {
        {"ForSetText", forSetText},
        {"DecodeText/ansi", decodeAnsi},
        {"DecodeText/utf8", decodeUtf8},
        {"EncodeText/ansi", encodeAnsi},
        {"EncodeText/utf8", encodeUtf8},
    };
    for (const auto& [name, function] : core)
        for (const int mb : kSizes) add(name, function, mb, Kind::Core);
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    Data d;
    data = &d;
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    data = nullptr;
    return 0;
}
