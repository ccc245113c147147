// SPDX-License-Identifier: GPL-3.0-or-later
// What the program answers on its command line without opening its window.
#include "app/command_line.h"

#include <cstdio>
#include <string_view>

#include "platform/process.h"

namespace quillmark {

// Scans the arguments from left to right and lets the first help or version option decide the
// answer, so `-style x -v --help` prints the version; words it does not know are skipped, and
// nullopt tells the caller to start normally.
std::optional<int> answerCommandLine(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        const bool help = option == "--help" || option == "-h";
        if (!help && option != "--version" && option != "-v") continue;
        // Reached only once an option has matched, so an ordinary start never makes this call.
        platform::useParentConsole();
        if (help) {
            std::fputs("Uso: quillmark [--help | --version]\n"
                       "\n"
                       "Quillmark é um bloco de notas em uma janela: conversão de texto, oito anotações e um\n"
                       "histórico. Ele guarda tudo na pasta \"data\" da pasta em que é aberto, e uma só cópia\n"
                       "do programa fica aberta em cada pasta.\n"
                       "\n"
                       "  -h, --help     mostra esta ajuda e termina\n"
                       "  -v, --version  mostra a versão e termina\n",
                       stdout);
        } else {
            std::fputs("Quillmark " QUILLMARK_VERSION "\n", stdout);
        }
        // Output to stdout may be buffered, so a failed write can surface only at the flush;
        // either failure gives status 1.
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    return std::nullopt;
}

}  // namespace quillmark
