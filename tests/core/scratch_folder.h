// SPDX-License-Identifier: GPL-3.0-or-later
// A test fixture with a scratch folder of its own and the helpers that look at what lands in it:
// the bytes of a file, the names in the folder, the message of a failed file operation.
#pragma once

#include <gtest/gtest.h>
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>

#include "storage/errors.h"
#include "storage/text_file.h"

namespace quillmark::testing {

class ScratchFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef _WIN32
        dir_ = std::filesystem::temp_directory_path() / ("quillmark-test-" + std::to_string(std::random_device()()));
        ASSERT_TRUE(std::filesystem::create_directory(dir_));
#else
        std::string pattern = (std::filesystem::temp_directory_path() / "quillmark-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
#endif
    }
    void TearDown() override {
        // Tests make files read-only and folders unreadable; the folder goes all the same.
        std::error_code ec;
#ifdef _WIN32
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_, ec))
            SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
#else
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
#endif
        std::filesystem::remove_all(dir_, ec);
    }

    std::filesystem::path at(const std::string& name) const { return dir_ / name; }
    std::string full(const std::string& name) const { return storage::fullPath(at(name)); }

    static std::string bytesOf(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void put(const std::filesystem::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            names.insert(entry.path().filename().string());
        return names;
    }
    static std::string messageOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const storage::FileError& e) {
            return e.what();
        }
        return "no error";
    }

    std::filesystem::path dir_;
};

}  // namespace quillmark::testing
