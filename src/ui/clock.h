// SPDX-License-Identifier: GPL-3.0-or-later
// The current date and time, replaceable by tests.
#pragma once

#include <QDateTime>

namespace quillmark {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

}  // namespace quillmark
