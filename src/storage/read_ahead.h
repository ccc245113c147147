// SPDX-License-Identifier: GPL-3.0-or-later
// A text file read on another thread while the program does other work (builds its window), so
// that a large history does not delay the start.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/file_identity.h"
#include "storage/codec.h"
#include "storage/journal.h"

namespace quillmark::storage {

class ReadAhead {
public:
    // What the reader does to the text it read, on its thread, before handing it over.
    using Prepare = void (*)(DecodedText& text);
    enum class Identify : bool { No, Yes };
    // The text as prepared, and, when asked for, its identity for the recovery journal, made on
    // the reading thread too, so that the start does not wait for it after the read.
    struct Read {
        DecodedText decoded;
        std::optional<journal::Identity> identity;
    };
    // `maxCharacters`: the most the text may hold (see readTextFileWithin). `timeStep`: how
    // coarse the file system's times may be (see platform::kFileTimeStep).
    // `beforeRead`, when given, runs on the reading thread before it reads.
    ReadAhead(const std::filesystem::path& path, std::size_t maxCharacters, Prepare prepare = nullptr,
              std::chrono::nanoseconds timeStep = platform::kFileTimeStep, Identify identify = Identify::No,
              std::function<void()> beforeRead = {});
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
    ~ReadAhead();

    // The text read, when the read went well and the file is provably as it was then: the same
    // file (device and number) with the same size and times of last write and change, and last
    // changed a whole time step before the read began, so that no change since can hide in the
    // same step. Otherwise nothing, and the caller reads the file itself, which also reports why
    // it cannot be read.
    std::optional<Read> take();
    // Whether take() would give its answer without waiting for the read.
    bool done() const;
    // Calls `then` once the read is done: at once, here, when it is; otherwise on the reading
    // thread as it ends. Once per read ahead.
    void whenDone(std::function<void()> then);

    // Whether `path` names the file this reads.
    bool reads(const std::filesystem::path& path) const;

private:
    friend struct ReadAheadProbe;

    std::filesystem::path path_;
    std::future<std::optional<Read>> text_;
    struct Ending {
        std::mutex mutex;
        bool done = false;
        std::function<void()> then;
    };
    std::shared_ptr<Ending> ending_ = std::make_shared<Ending>();
    // The file as it was when the read began, if it had last changed a time step before.
    std::optional<platform::FileIdentity> identity_;
};

}  // namespace quillmark::storage
