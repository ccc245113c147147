// SPDX-License-Identifier: GPL-3.0-or-later
// What the application needs before its window is made: its title, Qt's texts in Portuguese,
// and stand-ins for the fonts the window asks for.
#pragma once

#include <functional>

class QApplication;
class QObject;

namespace quillmark {

void setUpApplication(QApplication& app);

// Calls `handler` from the event loop when the system asks the program to end (SIGTERM, SIGHUP,
// SIGINT) or the session manager ends the session (its "die"), for as long as `receiver` lives;
// those signals no longer end it at once.
void onTerminationRequest(QObject* receiver, std::function<void()> handler);

// Calls `handler` from the event loop when an installer asks the program to end before it
// replaces or removes it (Windows alone), for as long as `receiver` lives.
void onInstallerRequest(QObject* receiver, std::function<void()> handler);

}  // namespace quillmark
