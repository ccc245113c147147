// SPDX-License-Identifier: GPL-3.0-or-later
// Finds English words in a text the window shows. The interface is Portuguese; the only English
// in it is the error reasons' fixed words and what the system itself says (a system running in
// English gives English reasons), so those are taken out before the words are looked at.
#pragma once

#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <string>

#include "platform/platform.h"

namespace quillmark::testing {

// The system's texts for its error codes, the longest first so that none is cut by a shorter one.
inline const QStringList& systemReasons() {
    static const QStringList reasons = [] {
        QStringList all;
        for (int code = 1; code < 2000; ++code) {
            const QString text = QString::fromStdString(platform::systemErrorText(code)).trimmed();
            if (!text.isEmpty()) all << text;
        }
        std::sort(all.begin(), all.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
        return all;
    }();
    return reasons;
}

// Words of English that are not words of Portuguese ("a", "no", "do", "data", "link", "cursor"
// are both).
inline const QSet<QString>& englishWords() {
    static const QSet<QString> words = {
        "the", "of", "and", "or", "to", "in", "on", "at", "by", "with", "from", "into", "is", "are",
        "was", "were", "be", "been", "it", "its", "this", "that", "there", "here", "what", "which",
        "not", "cannot", "can", "could", "would", "should", "must", "will", "has", "have", "had",
        "file", "files", "folder", "directory", "error", "errors", "system", "regular", "stream",
        "write", "written", "read", "open", "opened", "save", "saved", "create", "created", "close",
        "closed", "text", "memo", "exceeds", "capacity", "failed", "failure", "unknown", "invalid",
        "permission", "denied", "access", "found", "missing", "exists", "empty", "damaged", "copy",
        "paste", "cut", "undo", "redo", "delete", "select", "all", "new", "insert", "topic", "upper",
        "lower", "convert", "minimize", "restore", "show", "hide", "help", "about", "version",
        "warning", "question", "path", "name", "size", "too", "large", "full", "disk", "space",
        "device", "busy", "lock", "locked", "unlock", "history", "settings", "clear", "screen",
        "program", "window", "running", "already", "please", "try", "again", "yes", "cancel",
        "quit", "exit", "recovered", "journal", "notes", "success", "successfully", "before",
        "after", "when", "then", "such", "nothing", "left", "position", "start", "line",
        "column", "divider", "separator", "choose", "choice",
    };
    return words;
}

// The English words left in `text` once the error reasons' fixed words, quoted names, the
// system's own reasons and paths are taken out; empty for a text that is all Portuguese.
inline QStringList englishWordsIn(QString text) {
    for (const char* fixed : {"Cannot create file", "Cannot open file", "Stream write error",
                              "Text exceeds memo capacity"})
        text.remove(QString::fromLatin1(fixed));
    static const QRegularExpression quoted(QStringLiteral("\"[^\"]*\""));
    text.remove(quoted);
    for (const QString& reason : systemReasons())
        if (text.contains(reason)) text.remove(reason);
    static const QRegularExpression path(QStringLiteral("\\S*[/\\\\]\\S*"));
    text.remove(path);
    QStringList found;
    static const QRegularExpression word(QStringLiteral("\\p{L}+"));
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString w = it.next().captured().toLower();
        if (englishWords().contains(w)) found << w;
    }
    return found;
}

}  // namespace quillmark::testing
