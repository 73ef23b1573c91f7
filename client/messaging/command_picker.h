#pragma once

#include "messaging/slash_commands.h"

#include <QObject>
#include <QVariantList>
#include <functional>

namespace zephrin {

// The "/" side of the composer: command suggestions while the caret is in the command word, the
// command the user picked, and which command the draft resolves to.
class CommandPicker : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList suggestions READ suggestionItems NOTIFY suggestionsChanged)
    Q_PROPERTY(bool suggestionsOpen READ suggestionsOpen NOTIFY suggestionsChanged)
    Q_PROPERTY(int activeIndex READ activeIndex NOTIFY suggestionsChanged)
    // The resolved command for the bar above the text area: bot, syntax line, description; empty
    // when the draft names no single command.
    Q_PROPERTY(QVariantMap resolved READ resolvedItem NOTIFY resolvedChanged)

public:
    // The open server's commands and the display locale, read at each change.
    struct Context {
        QList<CommandRecord> commands;
        QLocale locale;
    };

    explicit CommandPicker(std::function<Context()> context, QObject* parent = nullptr);

    // The draft or its caret changed.
    void update(const QString& text, qsizetype caret);
    // Up, Down, Enter, Tab and Escape while suggestions are open; true when the key was used.
    bool keyPressed(int key);
    Q_INVOKABLE void applySuggestion(int index);

    bool suggestionsOpen() const { return !m_suggestions.isEmpty(); }
    int activeIndex() const { return m_activeIndex; }
    QVariantList suggestionItems() const;
    QVariantMap resolvedItem() const;
    const QList<CommandRecord>& suggestions() const { return m_suggestions; }

    // What the draft means now: the command and how many commands share its name; nothing for
    // a draft that is not a command.
    std::optional<CommandDraft> draft() const { return m_draft; }
    const CommandResolution& resolution() const { return m_resolution; }
    // After a send, a channel switch or a reset.
    void forget();

signals:
    void suggestionsChanged();
    void resolvedChanged();
    // The command word was replaced; the text area takes the text and the caret.
    void applied(const QString& text, qsizetype caret);

private:
    void close();
    void resolve();

    std::function<Context()> m_context;
    QString m_text;
    std::optional<CommandWord> m_word;
    QList<CommandRecord> m_suggestions;
    int m_activeIndex = 0;
    bool m_dismissed = false;
    QString m_chosenId;
    std::optional<CommandDraft> m_draft;
    CommandResolution m_resolution;
};

} // namespace zephrin
