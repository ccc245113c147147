// SPDX-License-Identifier: GPL-3.0-or-later
// The folder Windows' Explorer runs a program in from inside a ZIP archive, told from any other.
#include "platform/process.h"

#include <gtest/gtest.h>

namespace quillmark::platform {
namespace {

#ifdef _WIN32
const std::filesystem::path kHome = "C:/Users/Ana";
#else
const std::filesystem::path kHome = "/home/ana";
#endif
const std::filesystem::path kTemp = kHome / "AppData/Local/Temp";

TEST(StartFolder, ExplorersFolderForAnArchiveIsToldFromAnyOther) {
    const struct {
        std::filesystem::path folder;
        bool inside;
    } cases[] = {
        {kTemp / "Temp1_Quillmark-0.1.0-win64.zip", true},
        {kTemp / "Temp12_Quillmark-0.1.0-win64.zip/Quillmark", true},  // a folder in the archive
        {kHome / "AppData/local/TEMP/temp3_notas.ZIP", true},          // names ignore case
        {kTemp / "Temp1_Quillmark-0.1.0-win64.zip/../Quillmark", false},
        {kTemp / "Quillmark", false},
        {kTemp, false},
        {kTemp / "Temp_Quillmark.zip", false},  // no number
        {kTemp / "Temp1_.zip", false},          // no archive's name
        {kTemp / "Temp1_Quillmark", false},     // not an archive
        {kHome / "Documents/Temp1_Quillmark-0.1.0-win64.zip", false},  // unpacked by the user
        {kHome / "Documents/Quillmark", false},
    };
    for (const auto& c : cases) EXPECT_EQ(insideUnpackedArchive(c.folder, kTemp), c.inside) << c.folder;
    EXPECT_TRUE(insideUnpackedArchive(kTemp / "Temp1_a.zip", kTemp.string() + "/"));  // as the system gives it
    EXPECT_FALSE(insideUnpackedArchive(kTemp / "Temp1_a.zip", ""));
}

}  // namespace
}  // namespace quillmark::platform
