// SPDX-License-Identifier: GPL-3.0-or-later
// Tests only: the accessibility events of the text areas, taken before the platform gets them,
// so that they can be checked on a platform with no screen reader (offscreen, or Windows,
// whose UI Automation Qt only serves once a client has asked).
#pragma once

#include <functional>

class QAccessibleEvent;

namespace quillmark {

// Every event a text area sends goes to `recorder` instead of the platform; an empty one puts
// the platform back.
void recordTextAreaEventsForTest(std::function<void(QAccessibleEvent&)> recorder);

}  // namespace quillmark
