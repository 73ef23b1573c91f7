/*
 * Parses slash commands in a message draft and supports completing them. While the user types, the
 * word at the caret yields a query, the query yields ranked suggestions, and the chosen one is
 * written back into the text. The finished draft is split into name and arguments, and the name is
 * then resolved to one command. The functions keep no state between calls.
 */
#include "messaging/slash_commands.h"

#include <QCollator>
#include <algorithm>

namespace zephrin {

using namespace Qt::StringLiterals;

std::optional<CommandDraft> parseCommandDraft(const QString& text) {
    qsizetype at = 0;
    while (at < text.size() && text[at].isSpace())
        ++at;
    if (at >= text.size() || text[at] != u'/')
        return std::nullopt;
    qsizetype end = at + 1;
    while (end < text.size() && !text[end].isSpace())
        ++end;
    const QString name = text.mid(at + 1, end - at - 1).toLower();
    if (name.isEmpty())
        return std::nullopt;
    // For "/Roll 2d6 " the name is "roll" and the arguments are "2d6"; a lone "/" was turned away
    // above.
    return CommandDraft{name, text.mid(end).trimmed()};
}

std::optional<CommandWord> commandWordAt(const QString& text, qsizetype caret) {
    qsizetype slash = 0;
    while (slash < text.size() && text[slash].isSpace())
        ++slash;
    if (slash >= text.size() || text[slash] != u'/' || caret < 0)
        return std::nullopt;
    qsizetype end = slash + 1;
    while (end < text.size() && !text[end].isSpace())
        ++end;
    // The caret counts as inside from just after the slash up to the word's end, inclusive: 1 to 5
    // for "/roll".
    if (caret <= slash || caret > end)
        return std::nullopt;
    // The range covers the whole word but the query stops at the caret: "/roll" with the caret at
    // 3 gives 1 to 5 and "ro".
    return CommandWord{slash + 1, end, text.mid(slash + 1, caret - slash - 1).toLower()};
}

QList<CommandRecord> suggestCommands(const QString& query, const QList<CommandRecord>& commands,
                                     const QLocale& locale) {
    QList<CommandRecord> matching;
    for (const CommandRecord& command : commands) {
        // The query is expected in lower case, as commandWordAt() delivers it; the name is
        // compared without folding its case.
        if (query.isEmpty() || command.name.contains(query) ||
            command.description.toLower().contains(query) || command.botDisplayName.toLower().contains(query))
            matching.append(command);
    }
    QCollator collator(locale);
    std::stable_sort(matching.begin(), matching.end(), [&](const CommandRecord& a, const CommandRecord& b) {
        // With an empty query each name counts as a prefix match, so the collator alone decides
        // the order.
        const bool aStarts = a.name.startsWith(query);
        const bool bStarts = b.name.startsWith(query);
        if (aStarts != bStarts)
            return aStarts;
        if (const int byName = collator.compare(a.name, b.name))
            return byName < 0;
        return collator.compare(a.botDisplayName, b.botDisplayName) < 0;
    });
    return matching.mid(0, 8);
}

AppliedCommand applyCommand(const QString& text, const CommandWord& word, const CommandRecord& command) {
    QString result = text;
    result.replace(word.start, word.end - word.start, command.name);
    // "/ro" completed to "roll" becomes "/roll " with the caret at 6. In "/ro x" the existing
    // space is reused, giving "/roll x" and again caret 6.
    qsizetype after = word.start + command.name.size();
    if (after >= result.size())
        result.append(u' ');
    else if (!result[after].isSpace())
        result.insert(after, u' ');
    return {result, after + 1};
}

QString commandSyntax(const CommandRecord& command) {
    QString syntax = u'/' + command.name;
    for (const CommandOption& option : command.options)
        syntax += option.required ? u" <"_s + option.name + u'>' : u" ["_s + option.name + u']';
    return syntax;
}

CommandResolution resolveCommand(const QString& name, const QList<CommandRecord>& commands,
                                 const QString& chosenId) {
    CommandResolution resolution;
    std::optional<CommandRecord> only;
    for (const CommandRecord& command : commands) {
        if (command.name != name)
            continue;
        ++resolution.candidates;
        only = command;
        // The chosen id counts only among commands of this name, so a choice made before the name
        // was edited has no effect.
        if (command.id == chosenId)
            resolution.command = command;
    }
    // Two bots sharing a name without a valid choice leave the command empty and the count at 2,
    // which lets the caller tell ambiguity from an unknown name.
    if (!resolution.command && resolution.candidates == 1)
        resolution.command = only;
    return resolution;
}

} // namespace zephrin
