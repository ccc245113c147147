// SPDX-License-Identifier: GPL-3.0-or-later
// What tests look at inside a journal set, kept out of its interface.
#pragma once

#include <cstdint>
#include <mutex>

#include "storage/journal.h"

namespace quillmark::storage::journal {

struct JournalSetProbe {
    // How many times a journal was synced to the disk, for tests of the deadlines.
    static std::uint64_t syncs(const JournalSet& set) {
        std::lock_guard lock(set.mutex_);
        return set.syncs_;
    }
};

}  // namespace quillmark::storage::journal
