#pragma once

#include "messaging/mention_draft.h"
#include "messaging/mention_suggestions.h"
#include "messaging/message_text.h"

#include <QObject>
#include <QVariantList>
#include <functional>

namespace zephrin {

// Text with mentions as the user edits it: the draft and its mention ranges, the caret, and the
// "@" suggestions with their keyboard. The text area reports every edit and caret move; when the
// editor itself changes the text (a suggestion applied, a draft restored) it says so with
// `textReplaced`, and the text area takes that text and caret.
class MentionEditor : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString value READ value NOTIFY textReplaced)
    Q_PROPERTY(QVariantList sections READ sections NOTIFY suggestionsChanged)
    Q_PROPERTY(bool suggestionsOpen READ suggestionsOpen NOTIFY suggestionsChanged)
    Q_PROPERTY(int activeIndex READ activeIndex NOTIFY suggestionsChanged)

public:
    // The server on screen as the editor needs it, read at each change.
    struct Context {
        QList<MemberRecord> members;
        QList<RoleRecord> roles;
        QString currentUserId;
        QLocale locale;
        // How stored mentions read, for decoding a draft; asked only then.
        std::function<MentionDirectory()> labels;
        QString roleTypeLabel;
        QString usersTitle;
        QString rolesTitle;
    };

    explicit MentionEditor(std::function<Context()> context, QObject* parent = nullptr);

    QString value() const { return m_draft.text; }
    QString encodedValue() const { return encodeMentions(m_draft); }
    const MentionDraft& draft() const { return m_draft; }
    qsizetype caret() const { return m_caret; }
    QVariantList sections() const;
    bool suggestionsOpen() const { return !m_suggestions.isEmpty(); }
    int activeIndex() const { return m_activeIndex; }
    QList<MentionSuggestion> suggestions() const { return m_suggestions.flattened(); }

    // Starts over from encoded content (a restored draft, an empty one after sending).
    void resetDraft(const QString& encoded);
    // The user changed the text; `caret` is where the cursor now is.
    Q_INVOKABLE void textEdited(const QString& text, int caret);
    Q_INVOKABLE void caretMoved(int caret);
    // Up, Down, Enter, Tab and Escape while suggestions are open; true when the key was used.
    Q_INVOKABLE bool keyPressed(int key);
    Q_INVOKABLE void applySuggestion(int index);
    // Puts text at the caret (at the end without one) and the caret after it.
    Q_INVOKABLE void insertAtCaret(const QString& text);
    // The editor's own change of the whole text (a command applied); mentions kept where they
    // were not touched.
    void replaceText(const QString& text, qsizetype caret);

signals:
    void textReplaced(const QString& text, int caret);
    void suggestionsChanged();
    // Every change of the text, by the user or by the editor.
    void edited();
    // The caret moved without the text changing.
    void caretChanged();

private:
    void refreshSuggestions();
    void closeSuggestions();

    std::function<Context()> m_context;
    MentionDraft m_draft;
    qsizetype m_caret = -1;
    std::optional<MentionTrigger> m_trigger;
    MentionSuggestions m_suggestions;
    MemberNameIndex m_nameIndex;
    QString m_usersTitle;
    QString m_rolesTitle;
    int m_activeIndex = 0;
    // Escape closed the list; it stays closed until the caret moves or the text changes.
    bool m_dismissed = false;
};

} // namespace zephrin
