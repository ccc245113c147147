// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/notice.h"

namespace quillmark::notice {

// Both given by CMake, from the project's version and its one copyright line.
const char* const kVersion = QUILLMARK_VERSION;
const char* const kCopyright = QUILLMARK_COPYRIGHT;
const char* const kLicence =
    "Licença GPLv3+: GNU GPL versão 3 ou posterior <https://gnu.org/licenses/gpl.html>.\n"
    "Este é um software livre: você é livre para alterá-lo e redistribuí-lo.\n"
    "NÃO HÁ QUALQUER GARANTIA, na máxima extensão permitida em lei.\n";

}  // namespace quillmark::notice
