// SPDX-License-Identifier: GPL-3.0-or-later
// What the program answers on its command line without opening its window.
#include "app/command_line.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/process.h"
#include "ui/notice.h"

namespace quillmark {
namespace {

// The options QApplication takes for itself (Qt 6.4: the application, the GUI application and
// the xcb and windows platforms), with "--" as well as "-" before them as Qt allows. A session
// manager restores a session with "-session <id>".
constexpr std::string_view kQtOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "session", "style", "stylesheet", "display", "geometry", "title", "icon", "name",
    "visual"};
constexpr std::string_view kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};

// How many arguments a Qt option at argv[i] takes up (itself and its value), or 0 if it is none.
int qtOption(std::string_view argument) {
    if (argument.size() < 2 || argument[0] != '-') return 0;
    std::string_view name = argument.substr(argument.starts_with("--") ? 2 : 1);
    const auto known = [&](const auto& table, std::string_view word) {
        return std::find(std::begin(table), std::end(table), word) != std::end(table);
    };
    if (known(kQtFlags, name)) return 1;
    if (const std::size_t equals = name.find('='); equals != std::string_view::npos)
        return known(kQtOptionsWithValue, name.substr(0, equals)) || name.starts_with("qmljsdebugger=") ? 1 : 0;
    return known(kQtOptionsWithValue, name) ? 2 : 0;
}

int finish(std::FILE* stream) { return std::fflush(stream) == 0 && !std::ferror(stream) ? 0 : 1; }

}  // namespace

std::optional<int> answerCommandLine(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (const int taken = qtOption(option)) {
            i += taken - 1;
            continue;
        }
        platform::useParentConsole();
        if (option == "--help" || option == "-h") {
            std::fputs("Uso: quillmark [--help | --version]\n"
                       "\n"
                       "Quillmark é um bloco de notas em uma janela: conversão de texto, oito anotações e um\n"
                       "histórico. Ele guarda tudo na pasta \"data\" da pasta em que é aberto, e uma só cópia\n"
                       "do programa fica aberta em cada pasta.\n"
                       "\n"
                       "  -h, --help     mostra esta ajuda e termina\n"
                       "  -v, --version  mostra a versão, o aviso de copyright e a licença, e termina\n"
                       "\n"
                       "Ele aceita também as opções do Qt, como -platform, -style e -session.\n"
                       "\n"
                       "O Quillmark é software livre, sob a Licença Pública Geral GNU, versão 3 ou\n"
                       "posterior (GPLv3+), e vem sem qualquer garantia.\n",
                       stdout);
            return finish(stdout);
        }
        if (option == "--version" || option == "-v") {
            const std::string answer = std::string("Quillmark ") + notice::kVersion + "\n" + notice::kCopyright +
                                       "\n" + notice::kLicence;
            std::fputs(answer.c_str(), stdout);
            return finish(stdout);
        }
        // As GNU programs say it, in their Portuguese.
        if (option.starts_with('-'))
            std::fprintf(stderr, "quillmark: opção não reconhecida '%s'\n", argv[i]);
        else
            std::fprintf(stderr, "quillmark: argumento não esperado '%s': o Quillmark não abre arquivos pela linha de comando\n",
                         argv[i]);
        std::fputs("Tente 'quillmark --help' para mais informações.\n", stderr);
        std::fflush(stderr);
        return 2;
    }
    return std::nullopt;
}

}  // namespace quillmark
