#pragma once

#include "community/community_repository.h"
#include "core/outcome.h"

#include <QHash>
#include <QString>

namespace errors {
ApiError commandSelectionRequired();
ApiError commandTargetNotFound();
ApiError commandFormatInvalid();
ApiError commandNameMismatch(const QString& commandName, const QString& typedName);
// `option`: the option whose value is missing or makes no sense; empty for surplus arguments.
ApiError commandValidationFailed(const QString& message, const QString& option);
} // namespace errors

// A slash command as the user typed it.
struct TypedCommand {
    QString name;      // after "/" up to the first whitespace, lower-cased
    QString arguments; // the rest, trimmed
};

// The trimmed input must start with "/" and a name right after it; otherwise
// messages.command_format_invalid.
Outcome<TypedCommand> parseTypedCommand(const QString& rawInput);

// The option values by name: whitespace-separated arguments matched to the options in order,
// the last option taking the rest of the line so that free text keeps its words. A missing
// required option, or arguments for a command without options, answer
// messages.command_validation_failed.
Outcome<QHash<QString, QString>> bindOptions(const QList<CommandRow::Option>& options,
                                             const QString& arguments);
