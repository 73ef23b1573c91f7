/*
 * Every change of the draft runs through update, which finds the command word at the caret,
 * rebuilds the suggestions from it and then lets resolve match the whole draft to a command. Keys
 * and clicks end in applySuggestion, which stores the picked id so that resolve can use it when
 * looking up the name. State is brought up to date before applied goes out, so a listener that
 * calls back into update finds the new text already in place.
 */
#include "messaging/command_picker.h"

#include "messaging/suggestion_keys.h"

namespace zephrin {

using namespace Qt::StringLiterals;

CommandPicker::CommandPicker(std::function<Context()> context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context)) {}

void CommandPicker::update(const QString& text, qsizetype caret) {
    // A dismissal lasts while the text stays the same: moving the caret does not reopen the list,
    // the next edit does.
    if (text != m_text)
        m_dismissed = false;
    m_text = text;
    const Context context = m_context();
    m_word = m_dismissed ? std::nullopt : commandWordAt(text, caret);
    const QList<CommandRecord> before = m_suggestions;
    m_suggestions =
        m_word ? suggestCommands(m_word->query, context.commands, context.locale) : QList<CommandRecord>();
    // An unchanged list keeps the highlighted row and emits nothing; a different one starts again
    // at row 0.
    if (m_suggestions != before) {
        m_activeIndex = 0;
        emit suggestionsChanged();
    }
    resolve();
}

void CommandPicker::resolve() {
    const std::optional<CommandDraft> draft = parseCommandDraft(m_text);
    CommandResolution resolution;
    if (draft) {
        resolution = resolveCommand(draft->name, m_context().commands, m_chosenId);
        // A choice counts only while the draft still names it.
        if (!m_chosenId.isEmpty() && (!resolution.command || resolution.command->id != m_chosenId))
            m_chosenId.clear();
    } else {
        m_chosenId.clear();
    }
    // Only a different command counts as a change. Draft and resolution are stored before the
    // signal, so its handlers read the new values.
    const bool changed = resolution.command != m_resolution.command;
    m_draft = draft;
    m_resolution = resolution;
    if (changed)
        emit resolvedChanged();
}

bool CommandPicker::keyPressed(int key) {
    if (!suggestionsOpen())
        return false;
    switch (handleSuggestionKey(key, int(m_suggestions.size()), m_activeIndex)) {
    case SuggestionKey::Moved:
        // The active index notifies through the same signal as the list, so a move emits it
        // although the suggestions are unchanged.
        emit suggestionsChanged();
        return true;
    case SuggestionKey::Apply:
        applySuggestion(m_activeIndex);
        return true;
    case SuggestionKey::Dismiss:
        m_dismissed = true;
        close();
        return true;
    case SuggestionKey::Unused:
        break;
    }
    return false;
}

void CommandPicker::applySuggestion(int index) {
    if (!m_word || index < 0 || index >= m_suggestions.size())
        return;
    const CommandRecord command = m_suggestions.at(index);
    const AppliedCommand result = applyCommand(m_text, *m_word, command);
    m_chosenId = command.id;
    m_text = result.text;
    // Without a word a second apply returns early until update finds one again.
    m_word.reset();
    close();
    resolve();
    emit applied(result.text, result.caret);
}

void CommandPicker::forget() {
    m_chosenId.clear();
    m_text.clear();
    m_word.reset();
    m_dismissed = false;
    close();
    // With the text now empty, this drops the old resolution and signals only if a command was
    // resolved before.
    resolve();
}

void CommandPicker::close() {
    if (m_suggestions.isEmpty())
        return;
    m_suggestions.clear();
    m_activeIndex = 0;
    emit suggestionsChanged();
}

QVariantList CommandPicker::suggestionItems() const {
    QVariantList items;
    int index = 0;
    for (const CommandRecord& command : m_suggestions) {
        items.append(QVariantMap{{u"index"_s, index++},
                                 {u"id"_s, command.id},
                                 {u"name"_s, command.name},
                                 {u"syntax"_s, commandSyntax(command)},
                                 {u"description"_s, command.description},
                                 {u"botDisplayName"_s, command.botDisplayName}});
    }
    return items;
}

QVariantMap CommandPicker::resolvedItem() const {
    if (!m_resolution.command)
        return {};
    const CommandRecord& command = *m_resolution.command;
    return {{u"id"_s, command.id},
            {u"botDisplayName"_s, command.botDisplayName},
            {u"syntax"_s, commandSyntax(command)},
            {u"description"_s, command.description}};
}

} // namespace zephrin
