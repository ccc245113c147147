// SPDX-License-Identifier: GPL-3.0-or-later
// Operations on the real window, each timed the way bare_viewer times its bare counterpart.
#pragma once

namespace quillmark {
class TForm1;
}

namespace quillmark::bench {

// Runs on a started window showing the notes page; heavy operations are timed `reps` times.
void runWindowOps(TForm1& form, int reps);

}  // namespace quillmark::bench
