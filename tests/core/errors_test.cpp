// SPDX-License-Identifier: GPL-3.0-or-later
// The texts the error box shows.
#include "storage/errors.h"

#include <gtest/gtest.h>

namespace quillmark::storage {
namespace {

// The last character is compared with the full stop by its code: space, !, ), comma and hyphen
// come before 2E and stay as they are, while / is 2F and gets one, as do letters. An empty message
// stays empty.
TEST(ErrorBoxText, AddsAFullStopOnlyAfterACharacterPastIt) {
    const std::pair<std::string, std::string> cases[] = {
        {"Stream write error", "Stream write error."},
        {"Pronto!", "Pronto!"},
        {"ends with space ", "ends with space "},
        {"(parenthesis)", "(parenthesis)"},
        {"comma,", "comma,"},
        {"hyphen-", "hyphen-"},
        {"already.", "already."},
        {"slash/", "slash/."},
        {"ação", "ação."},
        {"café", "café."},
        {"", ""},
    };
    for (const auto& [message, shown] : cases) EXPECT_EQ(errorBoxText(message), shown) << message;
}

// The three kinds are dropped in any mix until another character ends the text, so "x . \r\n"
// leaves x and a reason of full stops alone leaves nothing.
TEST(TrimReason, DropsTrailingSpacesBreaksAndFullStops) {
    EXPECT_EQ(trimReason("No such file or directory"), "No such file or directory");
    EXPECT_EQ(trimReason("Access is denied.\r\n"), "Access is denied");
    EXPECT_EQ(trimReason("x . \r\n"), "x");
    EXPECT_EQ(trimReason("..."), "");
}

TEST(CapacityError, SaysTheTextIsTooLarge) {
    EXPECT_STREQ(CapacityError().what(), "Text exceeds memo capacity");
}

}  // namespace
}  // namespace quillmark::storage
