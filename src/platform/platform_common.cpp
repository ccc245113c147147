// SPDX-License-Identifier: GPL-3.0-or-later
// The platform layer's functions that are made of the others, the same on every system.
#include "platform/platform.h"
#include "platform/process.h"

#include <algorithm>
#include <string>
#include <vector>

namespace quillmark::platform {
namespace {

// A path's parts, with the letters A to Z as small ones: Windows' names ignore case.
std::vector<std::u16string> foldedParts(const std::filesystem::path& path) {
    std::vector<std::u16string> parts;
    for (const std::filesystem::path& part : path.lexically_normal()) {
        std::u16string name = part.u16string();
        for (char16_t& c : name)
            if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
        if (!name.empty() && name != u"/" && name != u"\\") parts.push_back(std::move(name));
    }
    return parts;
}

// "temp<digits>_<anything>.zip"
bool explorersArchiveFolder(std::u16string_view name) {
    if (!name.starts_with(u"temp") || !name.ends_with(u".zip")) return false;
    std::size_t at = 4;
    while (at < name.size() && name[at] >= u'0' && name[at] <= u'9') ++at;
    return at > 4 && at < name.size() && name[at] == u'_' && name.size() > at + 1 + 4;
}

}  // namespace

bool insideUnpackedArchive(const std::filesystem::path& folder, const std::filesystem::path& temp) {
    const std::vector<std::u16string> inside = foldedParts(folder), base = foldedParts(temp);
    if (base.empty() || inside.size() <= base.size() || !std::equal(base.begin(), base.end(), inside.begin()))
        return false;
    return explorersArchiveFolder(inside[base.size()]);
}

void replaceFileContents(const std::filesystem::path& path, std::string_view bytes) {
    replaceFileContents(path, [bytes](ByteSink& sink) { sink.write(bytes); });
}

}  // namespace quillmark::platform
