// SPDX-License-Identifier: GPL-3.0-or-later
// The texts the window shows about stored files it could not read or did not write.
#pragma once

#include <QString>

namespace quillmark::testing {

// Closes the start-up box that lists the files that could not be read.
inline const QString kUnreadableAreas =
    QStringLiteral("\n\nAs áreas desses arquivos ficam vazias e não serão gravadas enquanto o programa estiver "
                   "aberto, para não apagar o que eles contêm.");

// One line of a write's report, for a file whose area is locked; %1 is the file as stored.
inline const QString kLeftAlone = QStringLiteral(
    "\"%1\" não foi gravado: ele não pôde ser lido ao iniciar o programa, e gravá-lo apagaria o que ele contém.");

// What a locked area shows and answers to a change; %1 is the file as stored.
inline const QString kLockReason =
    QStringLiteral("Não foi possível ler \"%1\". Esta área fica vazia e não será gravada enquanto o programa "
                   "estiver aberto, para não apagar o arquivo.");

// The message that names a damaged file and the copy of its bytes.
inline QString damagedCopied(const QString& file, const QString& copy) {
    return QStringLiteral("O arquivo \"%1\" está danificado: o que nele não é texto aparece como \uFFFD. O "
                          "conteúdo original foi guardado em \"%2\".")
        .arg(file, copy);
}

}  // namespace quillmark::testing
