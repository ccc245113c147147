// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a file ahead on another thread.
#include "storage/read_ahead.h"

#include "storage/text_file.h"

namespace quillmark::storage {
namespace fs = std::filesystem;

ReadAhead::ReadAhead(const fs::path& path, std::size_t maxCharacters, Prepare prepare, std::chrono::nanoseconds timeStep,
                     Identify identify, std::function<void()> beforeRead) {
    std::error_code ec;
    path_ = fs::absolute(path, ec);
    if (ec) {
        ending_->done = true;
        return;  // nothing read ahead; take() says so
    }
    // The clock first: any change from now on stamps the file at or after `settled`.
    const std::int64_t settled = platform::fileClockNow() - timeStep.count();
    identity_ = platform::fileIdentity(path_);
    // A file changed within the last step could change again unseen: it is read when taken.
    if (!identity_ || identity_->changed >= settled || identity_->written >= settled) {
        identity_.reset();
        ending_->done = true;
        return;
    }
    text_ = std::async(std::launch::async, [file = path_, maxCharacters, prepare, identify,
                                            beforeRead = std::move(beforeRead), ending = ending_]() -> std::optional<Read> {
        // Told as the thread ends, whichever way the read went.
        struct Tell {
            Ending& ending;
            ~Tell() {
                std::function<void()> then;
                {
                    const std::lock_guard lock(ending.mutex);
                    ending.done = true;
                    then = std::move(ending.then);
                }
                if (then) then();
            }
        } tell{*ending};
        if (beforeRead) beforeRead();
        try {
            Read read{readTextFileWithin(file, maxCharacters), std::nullopt};
            if (prepare != nullptr) prepare(read.decoded);
            if (identify == Identify::Yes) read.identity = journal::identify(read.decoded.text);
            return read;
        } catch (...) {
            return std::nullopt;  // read again when taken, to report why
        }
    });
}

ReadAhead::~ReadAhead() {
    if (text_.valid()) text_.wait();
}

bool ReadAhead::reads(const fs::path& path) const {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return !ec && !path_.empty() && absolute == path_;
}

bool ReadAhead::done() const {
    const std::lock_guard lock(ending_->mutex);
    return ending_->done;
}

void ReadAhead::whenDone(std::function<void()> then) {
    {
        const std::lock_guard lock(ending_->mutex);
        if (!ending_->done) {
            ending_->then = std::move(then);
            return;
        }
    }
    then();
}

std::optional<ReadAhead::Read> ReadAhead::take() {
    if (!text_.valid()) return std::nullopt;
    std::optional<Read> text = text_.get();
    if (!text || platform::fileIdentity(path_) != identity_) return std::nullopt;
    return text;
}

}  // namespace quillmark::storage
