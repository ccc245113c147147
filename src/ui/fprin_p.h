// SPDX-License-Identifier: GPL-3.0-or-later
// What tests and benchmarks look at inside the window, kept out of its public interface: the
// program itself never asks either question.
#pragma once

#include "storage/read_ahead_p.h"
#include "ui/fprin.h"

namespace quillmark {

struct TForm1Probe {
    // Whether the start-up routine has run.
    static bool started(const TForm1& form) { return form.started_; }
    // Whether the start-up routine is waiting for the files read ahead.
    static bool waitingForReads(const TForm1& form) { return form.waitingForReads_; }
    // Waits until every reading thread has ended, what it tells the window at its end posted.
    static void waitForReads(const TForm1& form) {
        for (const auto& ahead : form.readAhead_) storage::ReadAheadProbe::wait(*ahead);
    }
    // The area the toolbar's commands act on: the one last focused, or the first of the page
    // brought forward.
    static const TextArea* activeArea(const TForm1& form) { return form.area_ativa; }
};

}  // namespace quillmark
