// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/journal.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/append_file.h"
#include "platform/platform.h"
#include "storage/data_folder.h"
#include "storage/errors.h"
#include "storage/text_file.h"

namespace quillmark::storage::journal {
namespace {

static_assert(std::endian::native == std::endian::little, "journals are little-endian, as every target is");

constexpr std::uint64_t kTextSeed = 0x7465787400000001ull;
constexpr std::uint64_t kHeaderSeed = 0x6865616400000001ull;
constexpr std::uint64_t kRecordSeed = 0x7265636f00000001ull;

constexpr char kMagic[8] = {'Q', 'M', 'J', 'O', 'U', 'R', 'N', '1'};
constexpr std::uint32_t kRecordMagic = 0x43455251;  // "QREC"
constexpr std::uint32_t kWholeFlag = 1;
constexpr std::uint32_t kSavedFlag = 2;
constexpr std::uint64_t kVersion = 1;

// A journal is rewritten whole once its records outgrow the text by this much: small texts are
// not rewritten at every keystroke.
constexpr std::uint64_t kCheckpointSlack = 64 * 1024;
// A journal of a text up to this size starts with the text whole, so that it can be replayed
// even when its stored file was changed by another program; a larger text is not copied at its
// first keystroke.
constexpr std::size_t kSelfContained = 256 * 1024;
// How long a journal that failed to be written waits before it is tried again.
constexpr std::chrono::seconds kRetry{1};

void put64(std::string& out, std::uint64_t value) {
    char bytes[8];
    std::memcpy(bytes, &value, 8);
    out.append(bytes, 8);
}

void put32(std::string& out, std::uint32_t value) {
    char bytes[4];
    std::memcpy(bytes, &value, 4);
    out.append(bytes, 4);
}

std::uint64_t get64(std::string_view bytes, std::size_t at) {
    std::uint64_t value;
    std::memcpy(&value, bytes.data() + at, 8);
    return value;
}

std::uint32_t get32(std::string_view bytes, std::size_t at) {
    std::uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// The part of a record before its text.
std::string recordStart(std::uint64_t number, const Change& change) {
    std::string out;
    out.reserve(40);
    put32(out, kRecordMagic);
    put32(out, change.whole ? kWholeFlag : change.saved ? kSavedFlag : 0);
    put64(out, number);
    put64(out, change.whole ? 0 : change.saved ? change.savedAs.length : change.position);
    put64(out, change.whole ? 0 : change.saved ? change.savedAs.hash : change.removed);
    put64(out, change.inserted.size());
    return out;
}

// Hands a record to `write` in pieces, never copying its text whole.
template <class Write>
void writeRecord(std::uint64_t number, const Change& change, Write&& write) {
    std::string start = recordStart(number, change);
    // Its own hash tells a damaged length from a record cut short.
    put64(start, hashBytes(start.data(), start.size(), kRecordSeed));
    const std::size_t textBytes = change.inserted.size() * 2;
    Hasher hasher(kRecordSeed, start.size() + textBytes);
    hasher.add(start.data(), start.size());
    write(std::string_view(start));
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    const char* text = reinterpret_cast<const char*>(change.inserted.data());
    for (std::size_t at = 0; at < textBytes; at += kPiece) {
        const std::string_view piece(text + at, std::min(kPiece, textBytes - at));
        hasher.add(piece.data(), piece.size());
        write(piece);
    }
    std::string end;
    put64(end, hasher.finish());
    write(std::string_view(end));
}

// A text being replayed, in blocks of about kBlock characters: an edit moves at most a block's
// characters, wherever the edit before it was (a gap buffer would move everything between).
class BlockText {
public:
    explicit BlockText(std::u16string_view text) {
        for (std::size_t at = 0; at < text.size(); at += kBlock) blocks_.emplace_back(text.substr(at, kBlock));
        if (blocks_.empty()) blocks_.emplace_back();
        size_ = text.size();
    }
    std::size_t size() const { return size_; }
    // `position` and `removed` lie within the text.
    void replace(std::size_t position, std::size_t removed, std::u16string_view inserted) {
        std::size_t block = 0;
        while (block + 1 < blocks_.size() && position > blocks_[block].size()) position -= blocks_[block++].size();
        for (std::size_t at = block, offset = position, left = removed; left > 0;) {
            if (offset == blocks_[at].size()) {
                ++at;
                offset = 0;
                continue;
            }
            const std::size_t n = std::min(left, blocks_[at].size() - offset);
            blocks_[at].erase(offset, n);
            left -= n;
        }
        blocks_[block].insert(position, inserted);
        size_ = size_ - removed + inserted.size();
        if (blocks_[block].size() > 2 * kBlock) {
            const std::u16string big = std::move(blocks_[block]);
            std::vector<std::u16string> pieces;
            for (std::size_t at = 0; at < big.size(); at += kBlock) pieces.emplace_back(big.substr(at, kBlock));
            blocks_.erase(blocks_.begin() + std::ptrdiff_t(block));
            blocks_.insert(blocks_.begin() + std::ptrdiff_t(block), pieces.begin(), pieces.end());
        }
        if (removed > 0 && blocks_.size() > 1)
            std::erase_if(blocks_, [](const std::u16string& b) { return b.empty(); });
        if (blocks_.empty()) blocks_.emplace_back();
    }
    std::u16string text() const {
        std::u16string out;
        out.reserve(size_);
        for (const std::u16string& b : blocks_) out += b;
        return out;
    }

private:
    static constexpr std::size_t kBlock = 32 * 1024;
    std::vector<std::u16string> blocks_;
    std::size_t size_ = 0;
};

// One record read from a journal; its text stays in the journal's bytes.
struct Parsed {
    std::uint32_t kind = 0;  // 0, kWholeFlag or kSavedFlag
    std::uint64_t position = 0;
    std::uint64_t removed = 0;
    std::size_t textAt = 0;  // where its characters start in the bytes
    std::size_t chars = 0;
};

enum class ParseEnd { End, Torn, Damaged };

// The sound records of a journal whose bytes after the header come in pieces, holding one
// record's characters at a time: each goes to `take`, with its characters when `wanted` says so.
// The reading stops at the first record cut short, damaged or numbered out of turn, or when
// `take` says no.
class RecordStream {
public:
    using Take = std::function<bool(std::size_t index, const Parsed& record, std::u16string chars)>;
    RecordStream(std::function<bool(std::size_t index)> wanted, Take take)
        : wanted_(std::move(wanted)), take_(std::move(take)) {}

    void feed(std::string_view piece) {
        while (!piece.empty() && state_ != State::Stopped) {
            if (state_ == State::Head) {
                const std::size_t n = std::min(kHead - head_.size(), piece.size());
                head_.append(piece.substr(0, n));
                piece.remove_prefix(n);
                if (head_.size() == kHead) startBody();
            } else if (textLeft_ > 0) {
                const std::size_t n = std::min(textLeft_, piece.size());
                hasher_.add(piece.data(), n);
                if (keep_) text_.append(piece.substr(0, n));
                textLeft_ -= n;
                piece.remove_prefix(n);
            } else {
                const std::size_t n = std::min(std::size_t{8} - tail_.size(), piece.size());
                tail_.append(piece.substr(0, n));
                piece.remove_prefix(n);
                if (tail_.size() == 8) endRecord();
            }
        }
    }
    // Why the records ended, once every byte was fed.
    ParseEnd end() const {
        if (state_ == State::Stopped) return end_;
        return state_ == State::Head && head_.empty() ? ParseEnd::End : ParseEnd::Torn;
    }

private:
    static constexpr std::size_t kHead = 48;
    enum class State { Head, Body, Stopped };

    void stop(ParseEnd why) {
        state_ = State::Stopped;
        end_ = why;
    }
    void startBody() {
        const std::string_view head(head_);
        const std::uint64_t chars = get64(head, 32);
        if (hashBytes(head.data(), 40, kRecordSeed) != get64(head, 40) || get32(head, 0) != kRecordMagic ||
            get32(head, 4) > kSavedFlag || (get32(head, 4) == kSavedFlag && chars != 0) || chars > kMaxChars)
            return stop(ParseEnd::Damaged);
        record_ = {get32(head, 4), get64(head, 16), get64(head, 24), 0, std::size_t(chars)};
        hasher_ = Hasher(kRecordSeed, kHead + chars * 2);
        hasher_.add(head.data(), kHead);
        textLeft_ = std::size_t(chars) * 2;
        keep_ = wanted_(index_);
        text_.clear();
        if (keep_) text_.reserve(textLeft_);
        tail_.clear();
        state_ = State::Body;
    }
    void endRecord() {
        if (hasher_.finish() != get64(tail_, 0) || get64(head_, 8) != index_ + 1) return stop(ParseEnd::Damaged);
        std::u16string chars;
        if (keep_) {
            chars.resize(record_.chars);
            std::memcpy(chars.data(), text_.data(), text_.size());  // not aligned for char16_t in the bytes
        }
        if (!take_(index_, record_, std::move(chars))) return stop(ParseEnd::End);
        ++index_;
        head_.clear();
        state_ = State::Head;
    }

    std::function<bool(std::size_t)> wanted_;
    Take take_;
    State state_ = State::Head;
    ParseEnd end_ = ParseEnd::End;
    std::size_t index_ = 0;  // the record's place; its number is one more
    std::string head_;
    Parsed record_;
    Hasher hasher_{kRecordSeed, 0};
    std::size_t textLeft_ = 0;
    bool keep_ = false;
    std::string text_;
    std::string tail_;
};

// A journal's bytes, fed from the start to the sink, as often as asked.
using Source = std::function<void(const std::function<void(std::string_view)>& sink)>;

// Feeds a source's bytes to a record stream, the header's first kHeaderSize bytes aside.
void feedRecords(const Source& source, RecordStream& stream, std::string* header) {
    std::size_t seen = 0;
    source([&](std::string_view piece) {
        if (seen < kHeaderSize) {
            const std::size_t n = std::min(kHeaderSize - seen, piece.size());
            if (header) header->append(piece.substr(0, n));
            seen += n;
            piece.remove_prefix(n);
        }
        stream.feed(piece);
    });
}

// Replays in two passes over the bytes: one for what the records are, one that applies them from
// the text the replay starts from.
Replay replayFrom(const Source& source, const std::u16string_view* stored) {
    Replay result;
    std::vector<Parsed> records;
    std::string head;
    RecordStream survey([](std::size_t) { return false; },
                        [&records](std::size_t, const Parsed& record, std::u16string) {
                            records.push_back(record);
                            return true;
                        });
    feedRecords(source, survey, &head);
    const std::string_view bytes(head);
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0 ||
        get64(bytes, 8) != kVersion || hashBytes(bytes.data(), 40, kHeaderSeed) != get64(bytes, 40))
        return result;
    result.header = Replay::Header::Valid;
    result.base = {get64(bytes, 16), get64(bytes, 24)};
    result.damaged = survey.end() == ParseEnd::Damaged;
    if (!records.empty() && records.back().kind == kSavedFlag)
        result.savedAs = Identity{records.back().position, records.back().removed};

    // From the stored text when it is the one the journal starts from, else from the last whole
    // text the journal holds.
    std::size_t first = 0;
    std::optional<BlockText> text;
    if (stored != nullptr && identify(*stored) == result.base) {
        result.baseMatched = true;
        text.emplace(*stored);
    }
    for (std::size_t i = records.size(); i-- > 0;)
        if (records[i].kind == kWholeFlag) {
            first = i;
            text.emplace(std::u16string_view());
            break;
        }
    if (!text) {
        result.records = records.size();
        return result;
    }
    const std::size_t sound = records.size();
    RecordStream apply([first](std::size_t i) { return i >= first; },
                       [&](std::size_t i, const Parsed& r, std::u16string inserted) {
                           if (i >= sound) return false;
                           if (i < first) return true;
                           if (r.kind == kWholeFlag) {
                               text.emplace(inserted);
                           } else if (r.kind != kSavedFlag) {  // a save's mark changes nothing
                               if (r.position > text->size() || r.removed > text->size() - r.position ||
                                   text->size() - r.removed + inserted.size() > kMaxChars) {
                                   result.damaged = true;
                                   return false;
                               }
                               text->replace(std::size_t(r.position), std::size_t(r.removed), inserted);
                           }
                           result.records = i + 1;
                           return true;
                       });
    feedRecords(source, apply, nullptr);
    result.text = text->text();
    return result;
}

}  // namespace

std::uint64_t hashBytes(const void* data, std::size_t size, std::uint64_t seed) {
    Hasher hasher(seed, size);
    hasher.add(data, size);
    return hasher.finish();
}

Identity identify(std::u16string_view text) { return {text.size(), hashBytes(text.data(), text.size() * 2, kTextSeed)}; }

Identifier::Identifier(std::uint64_t length) : length_(length), hasher_(kTextSeed, length * 2) {}

std::string header(const Identity& base) {
    std::string out(kMagic, sizeof kMagic);
    put64(out, kVersion);
    put64(out, base.length);
    put64(out, base.hash);
    put64(out, 0);
    put64(out, hashBytes(out.data(), out.size(), kHeaderSeed));
    return out;
}

std::string record(std::uint64_t number, const Change& change) {
    std::string out;
    writeRecord(number, change, [&out](std::string_view piece) { out.append(piece); });
    return out;
}

Replay replay(std::string_view bytes, const std::u16string_view* stored) {
    return replayFrom([bytes](const auto& sink) { sink(bytes); }, stored);
}

Replay replayFile(const std::filesystem::path& path, std::size_t maxBytes, const std::u16string_view* stored) {
    return replayFrom([&](const auto& sink) { readInPieces(path, maxBytes, sink); }, stored);
}

// --- The journal set --------------------------------------------------------------------------

// What the thread takes from an entry at once.
struct Batch {
    bool remove = false;
    std::optional<Identity> rewrite;  // a new file: this header, then the changes
    std::uint64_t firstNumber = 1;
    std::vector<Change> changes;
};

struct JournalSet::Entry {
    std::string name;
    std::filesystem::path path;
    // Kept by the window's thread, under the mutex.
    bool started = false;
    bool fileMayExist = true;   // a journal may be on disk, from before or from this run
    Identity base;
    bool rewritten = false;     // the area's text is the base's only with its breaks rewritten
    bool wantsText = false;     // nothing more can be written before the area's text whole
    std::uint64_t nextNumber = 1;
    std::uint64_t bytes = 0;    // the journal's size once everything queued is written
    std::uint64_t wholeBytes = 0;  // of which the header and the last whole text
    std::uint64_t length = 0;   // the characters of its text once everything queued is written
    // The queue.
    Batch queued;
    std::optional<Clock::time_point> due;
    // The thread's own.
    platform::AppendFile file;
    bool unsynced = false;
    Clock::time_point syncDue;
    bool failing = false;
    // Under the mutex: why it is failing.
    int failureCode = 0;
    std::string failure;
};

namespace {

std::string utcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
#ifdef _WIN32
    gmtime_s(&parts, &now);
#else
    gmtime_r(&now, &parts);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
    return text;
}

}  // namespace

JournalSet::JournalSet(std::filesystem::path folder, Timing timing, std::function<std::string()> stamp)
    : folder_(std::move(folder)), timing_(timing), stamp_(stamp ? std::move(stamp) : utcStamp) {
    worker_ = std::thread([this] { run(); });
}

JournalSet::~JournalSet() {
    flush();
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

int JournalSet::add(std::string name) {
    std::lock_guard lock(mutex_);
    auto entry = std::make_unique<Entry>();
    entry->path = folder_ / name;
    entry->name = std::move(name);
    entries_.push_back(std::move(entry));
    return int(entries_.size()) - 1;
}

std::filesystem::path JournalSet::path(int journal) const { return entries_.at(std::size_t(journal))->path; }

bool JournalSet::needsCheckpoint(std::uint64_t journalBytes, std::size_t textLength) {
    return journalBytes > std::uint64_t(textLength) * 2 + kCheckpointSlack;
}

void JournalSet::restart(int journal, const Identity& base) {
    {
        std::lock_guard lock(mutex_);
        Entry& entry = *entries_.at(std::size_t(journal));
        entry.started = true;
        entry.base = base;
        const bool onDisk = entry.fileMayExist || entry.queued.remove;  // a removal queued stays queued
        entry.queued = Batch{};
        if (onDisk) {
            entry.queued.remove = true;
            if (!entry.due) entry.due = now();  // a stale journal goes at once
        } else {
            entry.due.reset();
        }
        entry.fileMayExist = false;
        entry.bytes = 0;
        entry.wholeBytes = 0;
        entry.length = base.length;
        entry.rewritten = false;
        entry.wantsText = false;
    }
    wake_.notify_all();  // the thread may be waiting for nothing in particular
}

void JournalSet::restartRewritten(int journal, const Identity& base) {
    restart(journal, base);
    std::lock_guard lock(mutex_);
    entries_.at(std::size_t(journal))->rewritten = true;
}

void JournalSet::restart(int journal, const Identity& base, std::u16string_view text) {
    {
        std::lock_guard lock(mutex_);
        Entry& entry = *entries_.at(std::size_t(journal));
        entry.started = true;
        entry.base = base;
        queueWhole(entry, base, text);
    }
    wake_.notify_all();
}

void JournalSet::queueWhole(Entry& entry, const Identity& base, std::u16string_view text) {
    // A new file in one step takes the old one's place: nothing is removed before it is there.
    entry.queued = Batch{};
    entry.queued.rewrite = base;
    entry.queued.firstNumber = 1;
    entry.nextNumber = 1;
    entry.fileMayExist = true;
    entry.bytes = kHeaderSize;
    entry.length = text.size();
    entry.rewritten = false;
    entry.wantsText = false;
    queue(entry, Change{0, 0, std::u16string(text), true});
    entry.wholeBytes = entry.bytes;
}

void JournalSet::queue(Entry& entry, Change change) {
    if (entry.queued.changes.empty() && !entry.queued.rewrite) entry.queued.firstNumber = entry.nextNumber;
    entry.bytes += kRecordOverhead + change.inserted.size() * 2;
    ++entry.nextNumber;
    entry.queued.changes.push_back(std::move(change));
    if (!entry.due) entry.due = now() + timing_.write;  // not put off by later changes
}

void JournalSet::change(int journal, std::size_t position, std::size_t removed, std::u16string_view inserted,
                        std::size_t sizeAfter, const std::function<std::u16string_view()>& after) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        Entry& entry = *entries_.at(std::size_t(journal));
        if (!entry.started) return;
        const bool first = !entry.fileMayExist || entry.queued.remove;
        // A change made to another text than the journal's (an area set outside it, whose breaks
        // set text rewrote) would replay as damage: the journal takes the text whole instead.
        const bool fits = removed <= entry.length && position <= entry.length - removed &&
                          entry.length - removed + inserted.size() == sizeAfter;
        if (!fits || entry.rewritten || entry.wantsText || (first && sizeAfter <= kSelfContained) ||
            needsCheckpoint(entry.bytes - entry.wholeBytes + kRecordOverhead + inserted.size() * 2, sizeAfter)) {
            queueWhole(entry, entry.base, after());
        } else {
            if (first) {
                entry.queued = Batch{};
                entry.queued.rewrite = entry.base;
                entry.nextNumber = 1;
                entry.fileMayExist = true;
                entry.bytes = kHeaderSize;
                entry.wholeBytes = kHeaderSize;
            }
            queue(entry, Change{position, removed, std::u16string(inserted), false});
            entry.length = sizeAfter;
        }
        wake = entry.queued.changes.size() == 1;
    }
    if (wake) wake_.notify_all();
}

void JournalSet::replaced(int journal, std::u16string_view text) {
    {
        std::lock_guard lock(mutex_);
        Entry& entry = *entries_.at(std::size_t(journal));
        if (!entry.started) return;
        queueWhole(entry, entry.base, text);
    }
    wake_.notify_all();
}

void JournalSet::saving(int journal, const Identity& text) {
    std::lock_guard lock(mutex_);
    Entry& entry = *entries_.at(std::size_t(journal));
    // Nothing on disk to mark: the stored file holds its text already.
    if (!entry.started || (!entry.fileMayExist && entry.queued.changes.empty()) || entry.queued.remove) return;
    Change mark;
    mark.saved = true;
    mark.savedAs = text;
    queue(entry, std::move(mark));
}

void JournalSet::writeNow() {
    {
        std::lock_guard lock(mutex_);
        ++flushAsked_;
    }
    wake_.notify_all();
}

void JournalSet::tick() {
    std::unique_lock lock(mutex_);
    const std::uint64_t asked = ++tickAsked_;
    wake_.notify_all();
    flushed_.wait(lock, [&] { return tickDone_ >= asked; });
}

void JournalSet::flush() {
    std::unique_lock lock(mutex_);
    const std::uint64_t asked = ++flushAsked_;
    wake_.notify_all();
    flushed_.wait(lock, [&] { return flushDone_ >= asked; });
}

std::vector<std::string> JournalSet::takeFailures() {
    std::lock_guard lock(mutex_);
    return std::exchange(failures_, {});
}

std::vector<JournalSet::Trouble> JournalSet::troubles() const {
    std::lock_guard lock(mutex_);
    std::vector<Trouble> found;
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (!entries_[i]->failure.empty()) found.push_back({int(i), entries_[i]->failureCode, entries_[i]->failure});
    return found;
}

std::vector<int> JournalSet::wantingText() const {
    std::lock_guard lock(mutex_);
    std::vector<int> wanting;
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i]->started && entries_[i]->wantsText) wanting.push_back(int(i));
    return wanting;
}

void JournalSet::setListener(std::function<void()> listener) {
    std::lock_guard lock(listenerMutex_);
    listener_ = std::move(listener);
}

void JournalSet::notify() {
    std::lock_guard lock(listenerMutex_);
    if (listener_) listener_();
}

void JournalSet::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        const Clock::time_point now = this->now();
        // A flush takes everything queued, once: what fails is tried again later, not in a loop.
        const bool flushing = flushAsked_ > flushDone_;
        const std::uint64_t flushing_upto = flushAsked_;
        const std::uint64_t ticking_upto = tickAsked_;
        std::optional<Clock::time_point> next;
        std::vector<std::pair<Entry*, Batch>> work;
        std::vector<Entry*> syncs;
        for (const auto& owned : entries_) {
            Entry& entry = *owned;
            if (entry.due) {
                if (flushing || *entry.due <= now) {
                    work.emplace_back(&entry, std::exchange(entry.queued, Batch{}));
                    entry.due.reset();
                } else {
                    next = next ? std::min(*next, *entry.due) : *entry.due;
                }
            }
            if (entry.unsynced) {
                if (flushing || entry.syncDue <= now)
                    syncs.push_back(&entry);
                else
                    next = next ? std::min(*next, entry.syncDue) : entry.syncDue;
            }
        }
        if (work.empty() && syncs.empty() && !flushing) {
            if (tickDone_ < ticking_upto) {
                tickDone_ = ticking_upto;
                flushed_.notify_all();
            }
            if (stop_) return;
            if (next && !timing_.clock)
                wake_.wait_until(lock, *next);
            else if (tickAsked_ == tickDone_)
                wake_.wait(lock);
            continue;
        }

        lock.unlock();
        for (auto& [entry, batch] : work) {
            write(*entry, batch);
            // A flush returns with what it wrote on the disk, not only in the system's cache.
            if (flushing && entry->unsynced && std::find(syncs.begin(), syncs.end(), entry) == syncs.end())
                syncs.push_back(entry);
        }
        for (Entry* entry : syncs) {
            if (!entry->unsynced) continue;  // rewritten meanwhile, and so synced
            try {
                entry->file.sync();
                std::lock_guard counting(mutex_);
                ++syncs_;
            } catch (const platform::SystemError& error) {
                report(*entry, error.code, platform::systemErrorText(error.code));  // the next write syncs again
            }
            entry->unsynced = false;
        }
        lock.lock();
        for (auto& [entry, batch] : work) {
            if (!entry->failing) continue;
            // What could not be written is tried again, before what was queued since; a whole
            // text or a restart queued since holds everything it would have said.
            if (!entry->queued.rewrite && !entry->queued.remove) {
                batch.changes.insert(batch.changes.end(), std::make_move_iterator(entry->queued.changes.begin()),
                                     std::make_move_iterator(entry->queued.changes.end()));
                entry->queued = std::move(batch);
            }
            entry->due = this->now() + kRetry;
        }
        if (flushing) flushDone_ = flushing_upto;
        tickDone_ = ticking_upto;
        flushed_.notify_all();
    }
}

void JournalSet::report(Entry& entry, int code, const std::string& reason) {
    // Once until the journal is written again, however often it is tried.
    const bool first = !entry.failing;
    if (first) {
        const std::string line = fullPath(entry.path) + ": " + reason;
        std::fprintf(stderr, "Quillmark: não foi possível gravar a recuperação %s\n", line.c_str());
    }
    {
        std::lock_guard lock(mutex_);
        if (first) failures_.push_back(fullPath(entry.path) + ": " + reason);
        entry.failureCode = code;
        entry.failure = reason;
        // What failed may be half there: the first write that succeeds holds the text whole.
        entry.wantsText = true;
    }
    entry.failing = true;
    if (first) notify();
}

void JournalSet::prepareFolder() {
    moveAsideUnlessFile(folder_);  // a file or a link where the folder belongs
    if (platform::makePrivateFolder(folder_)) return;
    std::error_code ec;
    std::filesystem::create_directory(folder_, ec);  // for the system's reason
    throw platform::SystemError{platform::SystemError::Step::Create, ec ? ec.value() : platform::kNotARegularFile};
}

void JournalSet::moveAsideUnlessFile(const std::filesystem::path& path) {
    const platform::Standing standing = platform::standingAt(path);
    const platform::Standing own = path == folder_ ? platform::Standing::Folder : platform::Standing::File;
    if (standing == platform::Standing::Nothing || standing == own) return;
    std::error_code ec;
    std::filesystem::rename(path, damagedCopyName(path.string(), stamp_()), ec);  // a link itself, not what it names
    if (ec) throw platform::SystemError{platform::SystemError::Step::Replace, ec.value()};
}

void JournalSet::wantWhole(Entry& entry) {
    entry.file.close();
    entry.unsynced = false;
    {
        std::lock_guard lock(mutex_);
        entry.wantsText = true;
    }
    notify();
}

void JournalSet::write(Entry& entry, Batch& batch) {
    const auto fail = [&](int code, const std::string& reason) { report(entry, code, reason); };
    try {
        if (batch.rewrite) {
            entry.file.close();
            entry.unsynced = false;
            // Made with the first journal, so that a run in which nothing was typed leaves none;
            // checked at every whole write, so that nothing is ever written through a link.
            prepareFolder();
            moveAsideUnlessFile(entry.path);  // a link, a folder, a FIFO at the journal's name
            std::uint64_t written = 0;
            platform::replaceJournal(entry.path, [&](platform::ByteSink& sink) {
                const auto put = [&](std::string_view piece) {
                    sink.write(piece);
                    written += piece.size();
                };
                put(header(*batch.rewrite));
                std::uint64_t number = batch.firstNumber;
                for (const Change& change : batch.changes) writeRecord(number++, change, put);
            });
            // Opened again by its name: another program may have removed it or put another file
            // there since. Records go on only after the header and the records just written.
            try {
                entry.file = platform::AppendFile(entry.path);
            } catch (const platform::SystemError&) {
                if (platform::standingAt(entry.path) != platform::Standing::Nothing) throw;
            }
            entry.unsynced = false;  // replaced only once on the disk
            if (!entry.file.isOpen() || entry.file.size() != written) return wantWhole(entry);
        } else if (batch.remove) {
            entry.file.close();
            entry.unsynced = false;
            // Never through a folder that is not the journals' own.
            if (platform::standingAt(folder_) == platform::Standing::Folder) {
                std::error_code ec;
                std::filesystem::remove(entry.path, ec);  // a link itself, not what it names
                if (ec) throw platform::SystemError{platform::SystemError::Step::Replace, ec.value()};
                std::error_code stays;
                std::filesystem::remove(folder_, stays);  // only once it is empty
            }
        } else if (!batch.changes.empty()) {
            // Records follow the file this run wrote, and only while it is the one at the name:
            // a journal removed or put aside meanwhile is written again whole.
            const auto standing = [&] {
                return entry.file.isAt(entry.path) && platform::standingAt(folder_) == platform::Standing::Folder;
            };
            if (!standing()) return wantWhole(entry);
            std::string bytes;
            std::uint64_t number = batch.firstNumber;
            for (const Change& change : batch.changes)
                writeRecord(number++, change, [&bytes](std::string_view piece) { bytes.append(piece); });
            entry.file.append(bytes);
            // Removed while these were written: they went with it.
            if (!standing()) return wantWhole(entry);
            if (!entry.unsynced) entry.syncDue = now() + timing_.sync;  // not put off by later writes
            entry.unsynced = true;
        }
        if (entry.failing) {
            entry.failing = false;
            {
                std::lock_guard lock(mutex_);
                entry.failure.clear();
                entry.failureCode = 0;
            }
            notify();
        }
    } catch (const platform::SystemError& error) {
        fail(error.code, platform::systemErrorText(error.code));
    } catch (const std::exception& error) {
        fail(0, error.what());
    }
}

}  // namespace quillmark::storage::journal
