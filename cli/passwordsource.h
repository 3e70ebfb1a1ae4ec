#pragma once

#include <QString>

#include <functional>
#include <optional>

// The password of a run, from the first of: the file --password-file names (its first line),
// RCON_PASSWORD, or a question on the terminal. Never from an argument.
struct PasswordSources {
    QString passwordFile;                                             // empty: none given
    std::optional<QString> environment;                               // RCON_PASSWORD, when it is set
    std::function<std::optional<QString>(const QString &prompt)> ask; // nothing: no terminal
};

struct PasswordChoice {
    QString password; // empty when fault says why there is none
    QString warning;  // a word about it that does not stop the run (a file others can read)
    QString fault;    // why there is no password, in words that say what to do
};

// server is named in the question, "<host>:<port>".
PasswordChoice ChoosePassword(const PasswordSources &sources, const QString &server);
