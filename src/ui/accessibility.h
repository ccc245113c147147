// SPDX-License-Identifier: GPL-3.0-or-later
// Names for assistive technologies (screen readers) on the controls that show no text.
#pragma once

class QWidget;

namespace quillmark {

// Gives every picture button its hint as its accessible name, and every text box and the note
// switcher a short Portuguese name of what it is. Run once, after the window is built.
void nameForAccessibility(QWidget* window);

}  // namespace quillmark
