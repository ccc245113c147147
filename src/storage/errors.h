// SPDX-License-Identifier: GPL-3.0-or-later
// The errors that end a command, and the text the error box shows for them.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace quillmark::storage {

// A file operation that failed, with the platform's text:
// Cannot create file "<full path>". <reason>  /  Cannot open file "<full path>". <reason>  /
// Stream write error
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text larger than a text area can take.
class CapacityError : public std::runtime_error {
public:
    CapacityError() : std::runtime_error("Text exceeds memo capacity") {}
};

// A system's text for a reason, without its trailing spaces, line breaks and full stops.
std::string trimReason(std::string_view reason);

// The error box's text: a full stop is added unless the last character's code is at most that
// of the full stop (a space, '!', ')' or ',' end the text as they are).
std::string errorBoxText(std::string_view message);

}  // namespace quillmark::storage
