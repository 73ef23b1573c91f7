/*
 * Turns a typed slash command into a name and option values, or into an API error for the client.
 * parseTypedCommand() separates the name from the rest of the text, and bindOptions() spreads that
 * rest over the command's options by position.
 */
#include "interactions/command_input.h"

#include <QRegularExpression>

namespace errors {
ApiError commandSelectionRequired() {
    return ApiError{400, "messages.command_selection_required", "You need to choose a command.", {}};
}

ApiError commandTargetNotFound() {
    return notFound("messages.command_target_not_found", "The command target could not be found.");
}

ApiError commandFormatInvalid() {
    return ApiError{400, "messages.command_format_invalid", "The command format is invalid.", {}};
}

ApiError commandNameMismatch(const QString& commandName, const QString& typedName) {
    return ApiError{400,
                    "messages.command_name_mismatch",
                    "The selected command does not match the submitted command name.",
                    {{"commandName", commandName}, {"typedName", typedName}}};
}

ApiError commandValidationFailed(const QString& message, const QString& option) {
    QJsonObject metadata;
    if (!option.isEmpty())
        metadata.insert("option", option);
    return ApiError{400, "messages.command_validation_failed", message, metadata};
}
} // namespace errors

namespace {
const QRegularExpression& whitespace() {
    static const QRegularExpression pattern(QStringLiteral("\\s+"));
    return pattern;
}
} // namespace

Outcome<TypedCommand> parseTypedCommand(const QString& rawInput) {
    const QString input = rawInput.trimmed();
    if (!input.startsWith(u'/'))
        return errors::commandFormatInvalid();
    const QRegularExpressionMatch gap = whitespace().match(input);
    // For "/Roll 2d6 fast" the gap starts at 5, giving the name "roll" and the arguments "2d6
    // fast". Without a gap the name runs to the end and the arguments are empty.
    const qsizetype nameEnd = gap.hasMatch() ? gap.capturedStart() : input.size();
    const QString name = input.mid(1, nameEnd - 1).toLower();
    // Catches a lone "/" and also "/ roll", where the gap directly follows the slash.
    if (name.isEmpty())
        return errors::commandFormatInvalid();
    return TypedCommand{name, input.mid(nameEnd).trimmed()};
}

Outcome<QHash<QString, QString>> bindOptions(const QList<CommandRow::Option>& options,
                                             const QString& arguments) {
    const QStringList words = arguments.split(whitespace(), Qt::SkipEmptyParts);
    if (options.isEmpty() && !words.isEmpty())
        return errors::commandValidationFailed(QStringLiteral("This command takes no arguments."), {});
    QHash<QString, QString> values;
    for (qsizetype i = 0; i < options.size() && i < words.size(); ++i) {
        const bool last = i == options.size() - 1;
        // The last option takes all remaining words: with two options, "x y z" binds "x" to the
        // first and "y z" to the second. Runs of whitespace inside it shrink to single spaces.
        values.insert(options[i].name, last ? words.mid(i).join(u' ') : words[i]);
    }
    // Options beyond the last word have no entry in the hash. The first required one among them is
    // named in the error; optional ones simply stay absent for the caller.
    for (const CommandRow::Option& option : options) {
        if (option.required && !values.contains(option.name))
            return errors::commandValidationFailed(
                QStringLiteral("The option %1 is required.").arg(option.name), option.name);
    }
    return values;
}
