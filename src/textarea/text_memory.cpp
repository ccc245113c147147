// SPDX-License-Identifier: GPL-3.0-or-later
// Memory for the large texts of the text areas.
#include "textarea/text_memory.h"

#include "platform/platform.h"
#include "textarea/text_model.h"
#include "textarea/text_rules.h"

namespace quillmark::text {

void reserveOnLargePages(std::u16string& content, std::size_t size) {
    if (size <= content.capacity()) return;
    // The hint only helps memory that has not been touched yet: reserve, ask, then copy.
    std::u16string grown;
    grown.reserve(grownCapacity(content.capacity(), size));
    platform::preferLargePages(grown.data(), grown.capacity() * sizeof(char16_t));
    grown.append(content);
    content.swap(grown);
}

void reserveToSet(std::u16string& content, std::size_t size) {
    reserveOnLargePages(content, size + TextModel::kSetTextRoom);
}

std::u16string copyToSet(std::u16string_view text) {
    std::u16string copy;
    reserveToSet(copy, text.size());
    copy.append(text);
    return copy;
}

}  // namespace quillmark::text
