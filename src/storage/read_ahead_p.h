// SPDX-License-Identifier: GPL-3.0-or-later
// What tests look at inside a read ahead, kept out of its public interface: the program never
// waits for a read it has not asked for.
#pragma once

#include "storage/read_ahead.h"

namespace quillmark::storage {

struct ReadAheadProbe {
    // Waits for the read to end, so that a test can change the file afterwards. (Windows lets no
    // one else write or replace a file while it is read.)
    static void wait(const ReadAhead& ahead) {
        if (ahead.text_.valid()) ahead.text_.wait();
    }
};

}  // namespace quillmark::storage
