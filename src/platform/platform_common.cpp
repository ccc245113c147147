// SPDX-License-Identifier: GPL-3.0-or-later
// The platform layer's functions that are made of the others, the same on every system.
#include "platform/platform.h"

namespace quillmark::platform {

void replaceFileContents(const std::filesystem::path& path, std::string_view bytes) {
    replaceFileContents(path, [bytes](ByteSink& sink) { sink.write(bytes); });
}

}  // namespace quillmark::platform
