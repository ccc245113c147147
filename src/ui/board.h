// SPDX-License-Identifier: GPL-3.0-or-later
// What the window's builder and the notes handlers share about the notes board.
#pragma once

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace quillmark::board {

// Row r holds note r on the left and note r + 4 on the right; tops and heights never change.
inline constexpr int kTops[] = {3, 171, 339, 508};
inline constexpr int kHeight = 165;
inline constexpr int kWideWidth = 1009;
inline constexpr int kNarrowWidth = 64;
inline constexpr int kRightNarrowLeft = 1013;  // a narrow right note
inline constexpr int kRightWideLeft = 67;      // a wide right note

// The digits' names in the picture store: "um_c" is the green 1, "um_e" the red one.
inline const char* const kDigitNames[] = {"", "um", "dois", "tres", "quatro", "cinco", "seis", "sete", "oito"};

// A text area's background in one of the system's colours.
inline void setBackground(QWidget* widget, QPalette::ColorRole from) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, QApplication::palette().color(from));
    widget->setPalette(palette);
}

}  // namespace quillmark::board
