// SPDX-License-Identifier: GPL-3.0-or-later
// The program's version and its legal notice, as the command line and the window give them.
#pragma once

namespace quillmark::notice {

// The project's version, "0.1.0".
extern const char* const kVersion;
// "Copyright © 2026 Os desenvolvedores do Quillmark": the line every package and program gives.
extern const char* const kCopyright;
// That the program is free software under the GPL 3 or later, and comes without warranty, in the
// words of the GNU programs' --version.
extern const char* const kLicence;

}  // namespace quillmark::notice
