// SPDX-License-Identifier: GPL-3.0-or-later
// The recovery journal of a text area: what the user changed since its stored file was last
// read or written, so that a program that ends without its close (a crash, a kill, a power cut)
// loses at most the last moment of typing.
//
// A journal file is a header naming the text it starts from (the stored file's text, by its
// length and a hash), then one record per change: `removed` characters at `position` replaced
// by the inserted text, or the whole text replaced. Each record carries its number and a hash of
// itself, so a replay stops at the first record that is cut short (normal after a kill) or
// damaged. A journal exists only while its area holds something its stored file does not.
//
// The window's thread only queues changes in memory; a thread of the journal set writes them to
// the files at most `write` after the first one queued, and syncs them to the disk at most
// `sync` after they were written.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quillmark::storage::journal {

// Hashes bytes handed over in pieces; the total size is known before the first one.
class Hasher {
public:
    static constexpr std::uint64_t kMul1 = 0x9E3779B97F4A7C15ull;
    static constexpr std::uint64_t kMul2 = 0xC2B2AE3D27D4EB4Full;

    Hasher(std::uint64_t seed, std::uint64_t size) : h_(seed ^ (size * kMul1)) {}
    void add(const void* data, std::size_t size) {
        auto p = static_cast<const unsigned char*>(data);
        while (size > 0 && filled_ != 0) {
            word_ |= std::uint64_t(*p++) << (8 * filled_);
            --size;
            if (++filled_ == 8) step();
        }
        for (; size >= 8; p += 8, size -= 8) {
            std::memcpy(&word_, p, 8);
            step();
        }
        for (; size > 0; --size) word_ |= std::uint64_t(*p++) << (8 * filled_++);
    }
    std::uint64_t finish() {
        if (filled_ != 0) step();
        std::uint64_t h = h_;
        h ^= h >> 33;
        h *= kMul2;
        h ^= h >> 29;
        h *= kMul1;
        h ^= h >> 32;
        return h;
    }

private:
    // Each step is one-to-one in the word for a given state, and in the state for a given
    // word: two inputs that differ in one word never hash alike.
    void step() {
        h_ = std::rotl((h_ ^ word_) * kMul1, 31) * kMul2;
        word_ = 0;
        filled_ = 0;
    }
    std::uint64_t h_;
    std::uint64_t word_ = 0;
    unsigned filled_ = 0;
};

// A text as a journal names it.
struct Identity {
    std::uint64_t length = 0;  // characters
    std::uint64_t hash = 0;
    bool operator==(const Identity&) const = default;
};
Identity identify(std::u16string_view text);

// What the next start reads back from a stored file written from an area's text: the identity
// of that text, and whether it is the area's text itself.
struct AsLoaded {
    Identity identity;
    bool same = true;
};

// The identity of a text handed over in pieces, its length known before the first: the same as
// identify() of the pieces put together.
class Identifier {
public:
    explicit Identifier(std::uint64_t length);
    void add(std::u16string_view piece) { hasher_.add(piece.data(), piece.size() * 2); }
    Identity finish() { return {length_, hasher_.finish()}; }

private:
    std::uint64_t length_;
    Hasher hasher_;
};

// A hash of bytes that any change of one 8-byte word always changes.
std::uint64_t hashBytes(const void* data, std::size_t size, std::uint64_t seed);

// --- The file format -------------------------------------------------------------------------

inline constexpr std::size_t kHeaderSize = 48;
inline constexpr std::size_t kRecordOverhead = 56;  // a record's bytes besides its text
// The most characters a journal's text or one record may hold.
inline constexpr std::uint64_t kMaxChars = std::uint64_t{1} << 28;

struct Change {
    std::uint64_t position = 0;
    std::uint64_t removed = 0;
    std::u16string inserted;
    bool whole = false;  // the whole text replaced by `inserted`
    // No change: the text, of this identity, is about to be written to the stored file.
    bool saved = false;
    Identity savedAs{};
};

std::string header(const Identity& base);
// One record, as it is written.
std::string record(std::uint64_t number, const Change& change);

// What a journal's bytes give.
struct Replay {
    enum class Header { Valid, Damaged };
    Header header = Header::Damaged;
    Identity base;                      // what the header names
    bool baseMatched = false;           // the replay started from the given stored text
    std::size_t records = 0;            // whole, sound records read
    bool damaged = false;               // a record whole in length but wrong, where more bytes follow
    // What the journal's last record says was about to be written to the stored file: a stored
    // file of that identity means the write ended and the journal was left by a stop before it
    // could be removed.
    std::optional<Identity> savedAs;
    std::optional<std::u16string> text; // nothing when there was nothing to start from
};

// Replays the records onto `stored`, the text of the stored file, when the header names it;
// otherwise (a stored file changed since, or none given) from the last record that holds a whole
// text, if any. The replay ends at the first record that is cut short, damaged, numbered out of
// turn or out of the text's range.
Replay replay(std::string_view bytes, const std::u16string_view* stored);
inline Replay replay(std::string_view bytes, const std::u16string* stored) {
    if (stored == nullptr) return replay(bytes, static_cast<const std::u16string_view*>(nullptr));
    const std::u16string_view view(*stored);
    return replay(bytes, &view);
}
inline Replay replay(std::string_view bytes, std::nullptr_t) {
    return replay(bytes, static_cast<const std::u16string_view*>(nullptr));
}
// The same from a journal file of at most `maxBytes`, read in pieces twice over: never more than
// one record's characters are held beside the text. Throws as storage::readFile does.
Replay replayFile(const std::filesystem::path& path, std::size_t maxBytes, const std::u16string_view* stored);

// --- The journals of one program --------------------------------------------------------------

// The journals of several areas, each a file of a folder, written by one thread of the set.
// Every call is made from one thread (the window's).
class JournalSet {
public:
    struct Timing {
        std::chrono::milliseconds write{250};
        std::chrono::milliseconds sync{750};
        // The clock the deadlines are kept by; the system's steady clock when empty. With a clock
        // of its own the set's thread waits for no deadline: it looks at the time on tick().
        std::function<std::chrono::steady_clock::time_point()> clock{};
    };

    // `stamp` names the moment in the names of what is moved aside ("yyyyMMdd-HHmmss"); it is
    // called on the set's thread.
    JournalSet(std::filesystem::path folder, Timing timing, std::function<std::string()> stamp = {});
    JournalSet(const JournalSet&) = delete;
    JournalSet& operator=(const JournalSet&) = delete;
    // Writes and syncs what is queued, then stops the thread.
    ~JournalSet();

    // A journal of the folder with this file name (the folder is made with the first journal
    // written, and goes with the last one removed); its number for the calls below. Nothing is
    // recorded in it before the first restart.
    int add(std::string name);
    std::filesystem::path path(int journal) const;

    // The stored file now holds `base`, and so does the area: the journal file goes.
    void restart(int journal, const Identity& base);
    // The stored file holds `base`, the area `text`: the journal holds that text whole.
    void restart(int journal, const Identity& base, std::u16string_view text);
    // The stored file was written from the area's text, and gives `base` back only with its
    // breaks rewritten (a divider's lone CR, a history separator's): nothing is unsaved, but the
    // area's first change puts the area's text in the journal whole, since no record made in
    // the area's text can be replayed onto `base`.
    void restartRewritten(int journal, const Identity& base);
    // `removed` characters at `position` were replaced by `inserted`, giving a text of
    // `sizeAfter` characters that `after` gives whole when the journal needs it (seldom: the
    // first change of a small text, a checkpoint).
    void change(int journal, std::size_t position, std::size_t removed, std::u16string_view inserted,
                std::size_t sizeAfter, const std::function<std::u16string_view()>& after);
    void change(int journal, std::size_t position, std::size_t removed, std::u16string_view inserted,
                std::u16string_view after) {
        change(journal, position, removed, inserted, after.size(), [after] { return after; });
    }
    // The whole text was replaced by `text`.
    void replaced(int journal, std::u16string_view text);
    // The area's text, of this identity, is about to be written to its stored file.
    void saving(int journal, const Identity& text);

    // Asks for everything queued to be written and synced now, without waiting for it.
    void writeNow();
    // Has the set's thread write and sync what is due by its clock now, and returns once it has:
    // for a clock of the caller's own.
    void tick();
    // Writes and syncs everything queued now, and returns once that is done (or has failed).
    void flush();
    // The failures since the last call, one line each ("<file>: <reason>").
    std::vector<std::string> takeFailures();

    // A journal that cannot be written now: its number, the system's code (0 when there is
    // none) and the reason. It is tried again about once a second.
    struct Trouble {
        int journal;
        int code;
        std::string reason;
        bool operator==(const Trouble&) const = default;
    };
    std::vector<Trouble> troubles() const;
    // The journals that need their area's text whole (from replaced()) before anything more of
    // theirs can be written: their file went, was replaced, or could not be written. Their next
    // change takes the text whole too.
    std::vector<int> wantingText() const;
    // Called on the set's thread whenever troubles() or wantingText() may have changed.
    void setListener(std::function<void()> listener);

    // Whether the records written since the journal last held its text whole have outgrown the
    // text, so that the journal is rewritten as that text whole.
    static bool needsCheckpoint(std::uint64_t recordBytes, std::size_t textLength);

private:
    friend struct JournalSetProbe;  // tests (journal_p.h)
    struct Entry;
    using Clock = std::chrono::steady_clock;

    Clock::time_point now() const { return timing_.clock ? timing_.clock() : Clock::now(); }
    void queue(Entry& entry, Change change);
    void queueWhole(Entry& entry, const Identity& base, std::u16string_view text);
    void run();
    void write(Entry& entry, struct Batch& batch);
    // The journal open is no longer the one at its name: the next write holds the text whole.
    void wantWhole(Entry& entry);
    void report(Entry& entry, int code, const std::string& reason);

    // Makes the folder, moving aside what stands in its place. Throws SystemError.
    void prepareFolder();
    // Moves what stands at `path` aside under a ".danificado-" name, unless it is nothing or what
    // belongs there (the folder, a regular file).
    void moveAsideUnlessFile(const std::filesystem::path& path);
    void notify();

    const std::filesystem::path folder_;
    const Timing timing_;
    const std::function<std::string()> stamp_;
    std::mutex listenerMutex_;  // held while the listener runs, so that setListener({}) ends it
    std::function<void()> listener_;
    std::vector<std::unique_ptr<Entry>> entries_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable flushed_;
    std::uint64_t flushAsked_ = 0;  // flushes asked for, and done, counted
    std::uint64_t flushDone_ = 0;
    std::uint64_t tickAsked_ = 0;  // passes asked for by tick(), and done, counted
    std::uint64_t tickDone_ = 0;
    std::uint64_t syncs_ = 0;
    bool stop_ = false;
    std::vector<std::string> failures_;
    std::thread worker_;
};

}  // namespace quillmark::storage::journal
