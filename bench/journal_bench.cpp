// SPDX-License-Identifier: GPL-3.0-or-later
// What the recovery journal costs. The journal's own calls (hashing a text, replaying a journal,
// queueing a change, a checkpoint) on 100 KB to 50 MB of text, and the real window (TForm1,
// offscreen) with its journal on beside the same window with it off, built the way a second
// program in the same folder is (Collaborators::ownsFolder false: no journal is started): a
// keystroke, a stretch of typing at a steady pace, and the start with a journal to replay.
//
// The window cases alternate journal off and on, each side in a window of its own started
// afresh, and report both sides as counters; their "Time" is the journal-on side.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "bench_text.h"
#include "probe.h"
#include "storage/data_folder.h"
#include "storage/journal.h"
#include "textarea/TextArea.h"
#include "ui/dialogs.h"
#include "ui/fprin.h"
#include "ui/fprin_p.h"

namespace {

namespace fs = std::filesystem;
namespace journal = quillmark::storage::journal;
namespace bench = quillmark::bench;
using quillmark::TextArea;
using quillmark::TForm1;
using bench::kMB;

// --- Measuring -------------------------------------------------------------------------------

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// User and system time in milliseconds: of the whole process (every thread), or of the caller's
// thread.
double rusageMs(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The process's write counters (/proc/self/io): bytes handed to write calls, write calls, and
// bytes sent to the disk.
struct WriteCounters {
    double wchar = 0;
    double syscw = 0;
    double writeBytes = 0;
};

WriteCounters writeCounters() {
    std::ifstream in("/proc/self/io");
    WriteCounters c;
    std::string key;
    double value = 0;
    while (in >> key >> value) {
        if (key == "wchar:") c.wchar = value;
        if (key == "syscw:") c.syscw = value;
        if (key == "write_bytes:") c.writeBytes = value;
    }
    return c;
}

double median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double maxOf(const std::vector<double>& values) {
    return values.empty() ? -1 : *std::max_element(values.begin(), values.end());
}

double meanOf(const std::vector<double>& values) {
    double sum = 0;
    for (const double v : values) sum += v;
    return values.empty() ? -1 : sum / double(values.size());
}

// --- Texts and journals ----------------------------------------------------------------------

// The benchmark text of about `mb` megabytes (lines of ~70 characters, CR LF), made once.
const std::u16string& textOf(double mb) {
    static std::map<double, std::u16string> made;
    auto [it, fresh] = made.try_emplace(mb);
    if (fresh) it->second = bench::makeText(std::size_t(mb * double(kMB)), 5000u + std::uint32_t(mb * 10));
    return it->second;
}

journal::Change edit(std::size_t position, std::size_t removed, std::u16string inserted) {
    journal::Change change;
    change.position = position;
    change.removed = removed;
    change.inserted = std::move(inserted);
    return change;
}

// Typing at `places` line starts picked at random over the text, visited in random order:
// at each, a burst of `perPlace` keystrokes (letters and spaces, an Enter now and then, a
// Backspace over the last letter typed now and then), as the text area reports them.
std::vector<journal::Change> typingEdits(std::u16string_view text, int places, int perPlace, std::uint32_t seed) {
    std::vector<std::size_t> lineStarts;
    for (std::size_t i = 1; i < text.size(); ++i)
        if (text[i - 1] == u'\n') lineStarts.push_back(i);
    std::mt19937 random(seed);
    std::shuffle(lineStarts.begin(), lineStarts.end(), random);
    lineStarts.resize(std::min(lineStarts.size(), std::size_t(places)));

    struct Done {
        std::size_t at;  // where the burst was, in the original text
        std::ptrdiff_t grew;
    };
    std::vector<Done> done;
    std::vector<journal::Change> changes;
    constexpr std::u16string_view kTyped = u"o relatorio da reuniao de amanha ";
    for (const std::size_t start : lineStarts) {
        std::ptrdiff_t shift = 0;  // what the bursts before this place added
        for (const Done& d : done)
            if (d.at < start) shift += d.grew;
        std::size_t caret = std::size_t(std::ptrdiff_t(start) + shift);
        const std::size_t burstStart = caret;
        for (int k = 0; k < perPlace; ++k) {
            const std::uint32_t roll = random() % 40;
            if (roll == 0 && caret > burstStart) {
                changes.push_back(edit(caret - 1, 1, u""));
                --caret;
            } else if (roll == 1) {
                changes.push_back(edit(caret, 0, u"\r\n"));
                caret += 2;
            } else {
                changes.push_back(edit(caret, 0, std::u16string(1, kTyped[random() % kTyped.size()])));
                ++caret;
            }
        }
        done.push_back({start, std::ptrdiff_t(caret - burstStart)});
    }
    return changes;
}

// A journal as the program leaves it: the header naming `stored`, then the changes.
std::string journalOf(const std::u16string& stored, const std::vector<journal::Change>& changes) {
    std::string bytes = journal::header(journal::identify(stored));
    std::uint64_t number = 1;
    for (const journal::Change& change : changes) bytes += journal::record(number++, change);
    return bytes;
}

// The journals the cases replay: 10,000 typed edits over the text, in two spreads.
enum class Spread {
    Bursts,     // 500 places, 20 keystrokes each
    Scattered,  // 10,000 places, one keystroke each: the most a replay can move about
};
constexpr int kJournalEdits = 10000;

const std::string& journalBytes(double mb, Spread spread) {
    static std::map<std::pair<double, Spread>, std::string> made;
    auto [it, fresh] = made.try_emplace({mb, spread});
    if (fresh) {
        const int places = spread == Spread::Bursts ? 500 : kJournalEdits;
        it->second = journalOf(textOf(mb), typingEdits(textOf(mb), places, kJournalEdits / places, 77u));
    }
    return it->second;
}

void putFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::uintmax_t sizeOf(const fs::path& path) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

// --- The window --------------------------------------------------------------------------------

// Boxes that never wait for a click; what they would say is kept.
class QuietDialogs : public quillmark::Dialogs {
public:
    QStringList messages;
    void message(QWidget*, const QString& text) override { messages << text; }
    void error(QWidget*, const QString& text) override { messages << text; }
    bool question(QWidget*, const QString&) override { return false; }
    QString chooseFile(QWidget*, const QString&) override { return {}; }
    QString openFile(QWidget*) override { return {}; }
};

// A scratch working folder, the current directory while it lives, with the stored files and
// settings of a working folder as make_bench_data writes them.
class Folder {
public:
    struct Sizes {
        double padMB = 0;
        double historyMB = 0;
        double note1MB = 0.1;
    };

    explicit Folder(const Sizes& sizes) : previous_(QDir::currentPath()) {
        if (!dir_.isValid()) throw std::runtime_error("no scratch folder");
        QDir::setCurrent(dir_.path());
        fs::create_directories("data/conf");
        putFile(quillmark::storage::kPadBackupFile, bench::toLatin1(textOf(sizes.padMB)));
        putFile(quillmark::storage::kHistoryFile, bench::toLatin1(textOf(sizes.historyMB)));
        for (int n = 1; n <= 8; ++n)
            putFile(quillmark::storage::kNoteFiles[std::size_t(n - 1)],
                    bench::toLatin1(n == 1 ? textOf(sizes.note1MB) : textOf(0.1)));
        putFile("data/conf/split.dat", std::string(40, '-'));
        putFile("data/conf/path.dat", "texto.txt");
        putFile("data/conf/restore.dat", "n");
    }
    ~Folder() { QDir::setCurrent(previous_); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // The start-up takes the pad and the history read ahead only from files last changed a
    // whole file-time step before (as a user's are): waits that long once.
    static void settleFiles() { std::this_thread::sleep_for(std::chrono::milliseconds(3200)); }

    // No journal left from a window before.
    static void dropJournals() {
        std::error_code ec;
        fs::remove_all(quillmark::storage::kRecoveryFolder, ec);
    }

private:
    QString previous_;
    QTemporaryDir dir_;
};

enum class Journal { Off, On };
const char* nameOf(Journal j) { return j == Journal::Off ? "off" : "on"; }

// The whole window, started in the current folder; destroyed without its close routine (which
// would write the stored files back), its journals written and stopped.
class Window {
public:
    explicit Window(Journal journal) {
        quillmark::Collaborators collaborators = quillmark::Collaborators::system();
        collaborators.dialogs = dialogs_;
        collaborators.ownsFolder = journal == Journal::On;
        form_ = std::make_unique<TForm1>(collaborators);
    }

    // Shows the window and returns once its first paint after the start-up routine is done.
    void start() {
        bool painted = false;
        bench::FirstPaint watch(
            form_.get(), [this] { return quillmark::TForm1Probe::started(*form_); }, [&](bench::Timing) { painted = true; });
        form_->show();
        const double deadline = bench::nowMs() + 300000;
        while (!painted && bench::nowMs() < deadline) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (!painted) throw std::runtime_error("the window did not start");
    }

    const QStringList& messages() const { return dialogs_->messages; }

    TextArea* area(const char* name) const {
        auto* found = form_->findChild<TextArea*>(QString::fromLatin1(name));
        if (found == nullptr) throw std::runtime_error(std::string("the window has no text area ") + name);
        return found;
    }
    void showPage(int index) {
        auto* pages = form_->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
        if (pages == nullptr) throw std::runtime_error("the window has no pages");
        pages->setCurrentIndex(index);
        bench::settle();
    }
    // The area in front, the focus in it and its caret in the middle. Not inlined: a profiler
    // may start a part of its counts here.
    [[gnu::noinline]] static void prepareTyping(TextArea* target) {
        target->setFocus(Qt::MouseFocusReason);
        target->setSelection(target->size() / 2, 0);
        bench::settle();
    }

private:
    std::shared_ptr<QuietDialogs> dialogs_ = std::make_shared<QuietDialogs>();
    std::unique_ptr<TForm1> form_;
};

// Off then on in even rounds, on then off in odd ones, so that a drift of the machine's load
// weighs on both sides alike.
template <class Round>
void alternate(int rounds, Round&& round) {
    for (int r = 0; r < rounds; ++r)
        for (const Journal j : r % 2 == 0 ? std::array{Journal::Off, Journal::On} : std::array{Journal::On, Journal::Off})
            round(j);
}

// --- Window cases ------------------------------------------------------------------------------

constexpr int kRounds = 3;
constexpr int kKeystrokes = 200;
constexpr int kTypingRounds = 4;  // the process's CPU time wanders by a tenth from one window to the next

// One keystroke and the event processing that shows it. A function of its own, so that a
// profiler can count it alone: valgrind --tool=callgrind --separate-threads=yes
// --toggle-collect='*typeAndShow*' --dump-before='*prepareTyping*' (a part per window).
[[gnu::noinline]] void typeAndShow(TextArea* target, char key) {
    QTest::keyClick(target, key);
    bench::settle();
}

// A keystroke in the middle of note 1 holding N MB: a real key event into the focused note,
// then the event processing that shows it. Each keystroke is timed on its own (wall-clock and
// the window thread's CPU); the journal's writes fall between them as they come.
void keystroke(benchmark::State& state, double mb) {
    Folder folder({0, 0, mb});
    std::map<Journal, std::vector<double>> wall, cpu;
    for (auto _ : state) {
        alternate(kRounds, [&](Journal j) {
            Folder::dropJournals();
            Window window(j);
            window.start();
            TextArea* note = window.area("anotacao1");
            Window::prepareTyping(note);
            for (int i = 0; i < 5; ++i) QTest::keyClick(note, 'x');  // the journal's file made
            bench::settle();
            const std::size_t before = note->size();
            for (int i = 0; i < kKeystrokes; ++i) {
                const double w = bench::nowMs(), c = threadCpuMs();
                typeAndShow(note, 'x');
                wall[j].push_back((bench::nowMs() - w) * 1000);
                cpu[j].push_back((threadCpuMs() - c) * 1000);
            }
            if (note->size() != before + kKeystrokes) throw std::runtime_error("keystrokes did not reach the note");
        });
        state.SetIterationTime(median(wall[Journal::On]) / 1e6);
    }
    for (const Journal j : {Journal::Off, Journal::On}) {
        const std::string side = nameOf(j);
        state.counters[side + "_us"] = median(wall[j]);
        state.counters[side + "_mean_us"] = meanOf(wall[j]);
        state.counters[side + "_max_us"] = maxOf(wall[j]);
        state.counters[side + "_cpu_us"] = median(cpu[j]);
    }
    Folder::dropJournals();
}

// Typing into the middle of an N MB pad at a steady 10 keystrokes a second (letters and spaces)
// for `seconds`, in each of kTypingRounds windows per side: the CPU time of the whole process
// (user + system, every thread) and of the window's thread, per second of typing; the bytes
// written (to write calls, and to the disk); and the journal's bytes per character typed.
void typingCpu(benchmark::State& state, double mb, int seconds) {
    Folder folder({mb, 0, 0.1});
    std::map<Journal, std::vector<double>> process, window, others, written, disk, calls, perChar;
    for (auto _ : state) {
        alternate(kTypingRounds, [&](Journal j) {
            Folder::dropJournals();
            int typed = 0;
            {
                Window w(j);
                w.start();
                w.showPage(0);
                TextArea* pad = w.area("Memo1");
                Window::prepareTyping(pad);
                constexpr std::u16string_view kTyped = u"o relatorio da reuniao de amanha ";
                QTimer keys;
                keys.setInterval(100);
                QObject::connect(&keys, &QTimer::timeout, [&] {
                    QTest::keyClick(pad, char(kTyped[std::size_t(typed++) % kTyped.size()]));
                });
                QEventLoop loop;
                QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
                const double p = rusageMs(RUSAGE_SELF), t = rusageMs(RUSAGE_THREAD);
                const WriteCounters before = writeCounters();
                keys.start();
                loop.exec();
                keys.stop();
                const WriteCounters after = writeCounters();
                const double all = (rusageMs(RUSAGE_SELF) - p) / seconds, mine = (rusageMs(RUSAGE_THREAD) - t) / seconds;
                process[j].push_back(all);
                window[j].push_back(mine);
                others[j].push_back(all - mine);  // the journal's thread, and Qt's own
                written[j].push_back((after.wchar - before.wchar) / seconds);
                calls[j].push_back((after.syscw - before.syscw) / seconds);
                disk[j].push_back((after.writeBytes - before.writeBytes) / seconds);
            }  // the window goes: what its journal queued is written
            const std::uintmax_t size = sizeOf(quillmark::storage::journalFile(quillmark::storage::kPadBackupFile));
            if (j == Journal::On && size == 0) throw std::runtime_error("typing left no journal");
            if (j == Journal::On) perChar[j].push_back(double(size - journal::kHeaderSize) / typed);
        });
        state.SetIterationTime(double(seconds));
    }
    for (const Journal j : {Journal::Off, Journal::On}) {
        const std::string side = nameOf(j);
        state.counters[side + "_cpu_ms_per_s"] = median(process[j]);
        state.counters[side + "_window_cpu_ms_per_s"] = median(window[j]);
        state.counters[side + "_other_threads_cpu_ms_per_s"] = median(others[j]);
        state.counters[side + "_written_B_per_s"] = median(written[j]);
        state.counters[side + "_write_calls_per_s"] = median(calls[j]);
        state.counters[side + "_disk_B_per_s"] = median(disk[j]);
    }
    state.counters["journal_B_per_char"] = median(perChar[Journal::On]);
    Folder::dropJournals();
}

// Typing into the middle of the pad after it took an N MB text whole (a file opened into it, as
// the open command does): its journal then holds that text whole, which counts in the journal's
// size against the checkpoint's limit, so every 64 KB of records (1,168 letters inserted)
// the text is queued whole again. 2,400 keystrokes timed one by one in each of 2 windows per
// side: the two slowest (window thread's CPU), and the bytes the process handed to write calls
// from the window's start to its end (the journal's last write included).
void typingAfterOpen(benchmark::State& state, double mb) {
    constexpr int kTyped = 2400;
    Folder folder({0.1, 0, 0.1});
    putFile("open.txt", bench::toLatin1(textOf(mb)));
    std::map<Journal, std::vector<double>> wall, first, second, writtenMB;
    for (auto _ : state) {
        alternate(2, [&](Journal j) {
            Folder::dropJournals();
            const WriteCounters before = writeCounters();
            std::vector<double> cpu;
            {
                Window window(j);
                window.start();
                window.showPage(0);
                TextArea* pad = window.area("Memo1");
                pad->loadFromFile("open.txt");
                Window::prepareTyping(pad);
                for (int i = 0; i < kTyped; ++i) {
                    const double w = bench::nowMs(), c = threadCpuMs();
                    typeAndShow(pad, 'x');
                    wall[j].push_back((bench::nowMs() - w) * 1000);
                    cpu.push_back((threadCpuMs() - c) * 1000);
                }
            }
            writtenMB[j].push_back((writeCounters().wchar - before.wchar) / double(kMB));
            std::sort(cpu.rbegin(), cpu.rend());
            first[j].push_back(cpu[0]);
            second[j].push_back(cpu[1]);
        });
        state.SetIterationTime(median(wall[Journal::On]) / 1e6);
    }
    for (const Journal j : {Journal::Off, Journal::On}) {
        const std::string side = nameOf(j);
        state.counters[side + "_us"] = median(wall[j]);
        state.counters[side + "_slowest_cpu_us"] = median(first[j]);
        state.counters[side + "_second_slowest_cpu_us"] = median(second[j]);
        state.counters[side + "_written_MB"] = median(writtenMB[j]);
    }
    Folder::dropJournals();
}

// The start of a window whose folder holds a pad and a history of N MB, beside the same start
// with a journal of 10,000 typed edits (500 bursts) of the pad to replay: the time from the
// window's construction to its first paint after the start-up routine (wall-clock, and the
// window thread's CPU), and, after a recovery, until the journal that now holds the recovered
// text whole is on the disk.
void startup(benchmark::State& state, double mb) {
    Folder folder({mb, mb, 0.1});
    const std::string& recorded = journalBytes(mb, Spread::Bursts);
    const journal::Replay expected = journal::replay(recorded, &textOf(mb));
    const fs::path journalPath = quillmark::storage::journalFile(quillmark::storage::kPadBackupFile);
    const std::uintmax_t rewritten = journal::kHeaderSize + journal::kRecordOverhead + expected.text->size() * 2;
    Folder::settleFiles();

    enum Kind { Off, On, Recover };
    const char* const names[] = {"off", "on", "recover"};
    std::map<int, std::vector<double>> wall, cpu;
    std::vector<double> rewriteMs;
    const auto once = [&](Kind kind) {
        Folder::dropJournals();
        if (kind == Recover) {
            fs::create_directories(quillmark::storage::kRecoveryFolder);
            putFile(journalPath, recorded);
        }
        const double w = bench::nowMs(), c = threadCpuMs();
        Window window(kind == Off ? Journal::Off : Journal::On);
        window.start();
        wall[kind].push_back(bench::nowMs() - w);
        cpu[kind].push_back(threadCpuMs() - c);
        if (kind == Recover) {
            if (window.messages().isEmpty() || !window.messages().front().contains(QStringLiteral("recuperado")))
                throw std::runtime_error("the pad's journal was not recovered");
            while (sizeOf(journalPath) != rewritten && bench::nowMs() - w < 300000) {
                QCoreApplication::processEvents();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            rewriteMs.push_back(bench::nowMs() - w);
        } else if (!window.messages().isEmpty()) {
            bench::remark("a box at start: " + window.messages().front().toStdString());
        }
    };
    for (auto _ : state) {
        for (int r = 0; r < kRounds; ++r) {
            const Kind order[3][3] = {{Off, On, Recover}, {Recover, Off, On}, {On, Recover, Off}};
            for (const Kind kind : order[r % 3]) once(kind);
        }
        state.SetIterationTime(median(wall[Recover]) / 1e3);
    }
    for (int kind = Off; kind <= Recover; ++kind) {
        state.counters[std::string(names[kind]) + "_ms"] = median(wall[kind]);
        state.counters[std::string(names[kind]) + "_cpu_ms"] = median(cpu[kind]);
    }
    state.counters["recover_rewritten_ms"] = median(rewriteMs);
    Folder::dropJournals();
}

// --- The journal's own calls ---------------------------------------------------------------------

// The hash that names a text: paid on the window's thread at start and at every save of the area.
void identify(benchmark::State& state, double mb) {
    const std::u16string& text = textOf(mb);
    for (auto _ : state) benchmark::DoNotOptimize(journal::identify(text));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size() * 2));
}

// A replay of 10,000 typed edits onto the stored text, as the start does on the window's thread.
void replay(benchmark::State& state, double mb, Spread spread) {
    const std::u16string& stored = textOf(mb);
    const std::string& bytes = journalBytes(mb, spread);
    std::size_t records = 0;
    for (auto _ : state) {
        const journal::Replay r = journal::replay(bytes, &stored);
        records = r.records;
        benchmark::DoNotOptimize(r.text->data());
    }
    if (records != kJournalEdits) state.SkipWithError("the journal did not replay whole");
    state.counters["journal_KB"] = double(bytes.size()) / 1024;
}

// One keystroke queued, on the window's thread, with the set's thread writing as it does.
void queueChange(benchmark::State& state, double mb) {
    QTemporaryDir dir;
    const std::u16string& text = textOf(mb);
    journal::JournalSet set(fs::path(dir.path().toStdString()) / "recuperacao", {});
    const int id = set.add("pad.journal");
    set.restart(id, journal::identify(text));
    std::size_t at = text.size() / 2;
    for (auto _ : state) {
        // A letter typed over one: the text keeps its length, so the text itself stands for the
        // text after the change (only its length is read).
        set.change(id, at, 1, u"x", text);
        ++at;
    }
    set.flush();
}

// A checkpoint: once a journal outgrows its text (twice the text's bytes and 64 KB), the
// keystroke that would add to it queues the text whole instead, and the set's thread writes a
// new journal in its place. Timed: that keystroke's call on the window's thread; counters: the
// write of the new journal (to its sync and rename), beside a keystroke's own append and sync;
// the one-letter keystrokes to the first checkpoint of a journal started by a save, and, counted
// from one checkpoint to the next (the records after the text held whole, by the same rule).
void checkpoint(benchmark::State& state, double mb) {
    QTemporaryDir dir;
    const std::u16string& text = textOf(mb);
    journal::JournalSet set(fs::path(dir.path().toStdString()) / "recuperacao", {});
    const int id = set.add("pad.journal");
    const std::u16string chunk(std::min<std::size_t>(text.size() / 4 + 1, 1u << 20), u'x');
    const fs::path path = set.path(id);
    const std::uint64_t keystroke = journal::kRecordOverhead + 2, piece = journal::kRecordOverhead + chunk.size() * 2;
    const std::uint64_t whole = journal::kHeaderSize + journal::kRecordOverhead + text.size() * 2;
    const bool wholeFirst = text.size() <= 256 * 1024;  // a text this small is journaled whole at once
    // The rule counts the records after the journal last held its text whole (or after its header).
    const std::uint64_t held = wholeFirst ? whole : journal::kHeaderSize;
    const auto crosses = [&](std::uint64_t bytes) {
        return journal::JournalSet::needsCheckpoint(bytes - held, text.size());
    };
    std::uint64_t firstAfter = 0;
    std::vector<double> written, appended, between;
    for (auto _ : state) {
        state.PauseTiming();
        // The journal grown to just short of the checkpoint, mostly by large records. Every
        // change writes over as many characters as it brings, so that the text keeps its length
        // and the text itself stands for the text after the change until the checkpoint reads it.
        set.restart(id, journal::identify(text));
        set.change(id, 0, 1, u"x", text);
        std::uint64_t bytes = wholeFirst ? whole : journal::kHeaderSize + keystroke;
        firstAfter = 1;
        for (std::uint64_t b = bytes; !crosses(b); b += keystroke) ++firstAfter;
        for (; !crosses(bytes + piece + 2 * keystroke); bytes += piece) set.change(id, 0, chunk.size(), chunk, text);
        set.flush();
        double t = bench::nowMs();
        set.change(id, 0, 1, u"y", text);  // a keystroke's own record, appended and synced
        set.flush();
        appended.push_back(bench::nowMs() - t);
        for (bytes += keystroke; !crosses(bytes + keystroke); bytes += keystroke) set.change(id, 0, 1, u"x", text);
        set.flush();
        state.ResumeTiming();
        set.change(id, 0, 1, u"z", text);  // the checkpoint
        state.PauseTiming();
        t = bench::nowMs();
        set.flush();
        written.push_back(bench::nowMs() - t);
        if (sizeOf(path) != whole) throw std::runtime_error("no checkpoint where one was due");
        // From one checkpoint to the next: the records after the text held whole, by the same rule.
        std::uint64_t typed = 1;
        while (!journal::JournalSet::needsCheckpoint(typed * keystroke, text.size())) ++typed;
        between.push_back(double(typed));
        state.ResumeTiming();
    }
    state.counters["write_ms"] = median(written);
    state.counters["keystroke_append_ms"] = median(appended);
    state.counters["journal_MB"] = double(whole) / double(kMB);
    state.counters["first_after_keystrokes"] = double(firstAfter);
    state.counters["then_every_keystrokes"] = median(between);
}

// --- Registration --------------------------------------------------------------------------------

std::string sizeName(double mb) {
    return mb < 1 ? std::to_string(int(mb * 1024 + 0.5)) + "KB" : std::to_string(int(mb)) + "MB";
}

benchmark::internal::Benchmark* add(const std::string& name, std::function<void(benchmark::State&)> function) {
    // A failure ends the case with its message instead of ending the program.
    return benchmark::RegisterBenchmark(name.c_str(), [function](benchmark::State& state) {
        try {
            function(state);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
    });
}

void registerAll(int typingSeconds) {
    for (const double mb : {1.0, 10.0, 50.0})
        add("Identify/" + sizeName(mb), [mb](benchmark::State& s) { identify(s, mb); })->Unit(benchmark::kMillisecond);
    for (const double mb : {1.0, 50.0}) {
        add("Replay/bursts/" + sizeName(mb), [mb](benchmark::State& s) { replay(s, mb, Spread::Bursts); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(mb > 10 ? 3 : 20);
        add("Replay/scattered/" + sizeName(mb), [mb](benchmark::State& s) { replay(s, mb, Spread::Scattered); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(mb > 10 ? 1 : 10);
    }
    add("QueueChange/50MB", [](benchmark::State& s) { queueChange(s, 50); })
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(100000);
    for (const double mb : {100.0 / 1024, 1.0, 50.0})
        add("Checkpoint/" + sizeName(mb), [mb](benchmark::State& s) { checkpoint(s, mb); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(mb > 10 ? 2 : 5);

    for (const double mb : {1.0, 10.0, 50.0})
        add("Keystroke/" + sizeName(mb), [mb](benchmark::State& s) { keystroke(s, mb); })
            ->Unit(benchmark::kMicrosecond)
            ->Iterations(1)
            ->UseManualTime();
    // The 1 MB pad is for a profiler: under callgrind a keystroke into 50 MB takes seconds.
    for (const double mb : {1.0, 50.0})
        add("TypingCpu/" + sizeName(mb), [mb, typingSeconds](benchmark::State& s) { typingCpu(s, mb, typingSeconds); })
            ->Unit(benchmark::kSecond)
            ->Iterations(1)
            ->UseManualTime();
    for (const double mb : {10.0, 50.0})
        add("TypingAfterOpen/" + sizeName(mb), [mb](benchmark::State& s) { typingAfterOpen(s, mb); })
            ->Unit(benchmark::kMicrosecond)
            ->Iterations(1)
            ->UseManualTime();
    for (const double mb : {1.0, 50.0})
        add("Startup/" + sizeName(mb), [mb](benchmark::State& s) { startup(s, mb); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseManualTime();
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Seconds of typing in TypingCpu (the rates are per second of it).
    constexpr std::string_view kTypingSeconds = "--typing_seconds=";
    int typingSeconds = 10;
    for (int i = 1; i < argc; ++i) {
        if (!std::string_view(argv[i]).starts_with(kTypingSeconds)) {
            std::fprintf(stderr, "%s: unrecognized argument '%s'\n", argv[0], argv[i]);
            return 1;
        }
        typingSeconds = std::max(1, std::atoi(argv[i] + kTypingSeconds.size()));
    }
    registerAll(typingSeconds);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
