// SPDX-License-Identifier: GPL-3.0-or-later
// Error texts.
#include "storage/errors.h"

namespace quillmark::storage {

std::string trimReason(std::string_view reason) {
    const std::size_t end = reason.find_last_not_of(" \t\r\n.");
    return std::string(reason.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

std::string errorBoxText(std::string_view message) {
    std::string text(message);
    // Compared as code points: a UTF-8 lead or continuation byte is always past the full stop.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    return text;
}

}  // namespace quillmark::storage
