// What the application needs before its window is made: its title, Qt's texts in Portuguese,
// and stand-ins for the fonts the window asks for.
#pragma once

class QApplication;

namespace quillmark {

void setUpApplication(QApplication& app);

}  // namespace quillmark
