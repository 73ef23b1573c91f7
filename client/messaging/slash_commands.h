#pragma once

#include "community/community_records.h"

#include <QLocale>
#include <optional>

namespace zephrin {

// A draft that addresses a bot: "/" + name, then its arguments.
struct CommandDraft {
    QString name; // lower-cased
    QString rawArguments;

    bool operator==(const CommandDraft&) const = default;
};

// The draft as a command, when after leading whitespace it starts with "/" and a name.
std::optional<CommandDraft> parseCommandDraft(const QString& text);

// The command word the caret stands in: from just after "/" to the end of the word.
struct CommandWord {
    qsizetype start = 0; // just after "/"
    qsizetype end = 0;
    QString query; // the part before the caret, lower-cased
};
std::optional<CommandWord> commandWordAt(const QString& text, qsizetype caret);

// Commands whose name holds the query, or whose description or bot holds it; names that start
// with it first, then by name and bot in the locale's order; at most 8.
QList<CommandRecord> suggestCommands(const QString& query, const QList<CommandRecord>& commands,
                                     const QLocale& locale);

// The word replaced by the command's name with one space after it; the caret after that space.
struct AppliedCommand {
    QString text;
    qsizetype caret = 0;
};
AppliedCommand applyCommand(const QString& text, const CommandWord& word, const CommandRecord& command);

// "/name <required> [optional]".
QString commandSyntax(const CommandRecord& command);

// Which command a draft's name means: the chosen one while its name still matches, else the
// only command of that name. `candidates` counts the commands of that name.
struct CommandResolution {
    std::optional<CommandRecord> command;
    int candidates = 0;
};
CommandResolution resolveCommand(const QString& name, const QList<CommandRecord>& commands,
                                 const QString& chosenId);

} // namespace zephrin
