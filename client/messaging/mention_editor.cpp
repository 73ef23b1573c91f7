/*
 * Holds the draft being edited and drives the mention list from it. Text and caret reports update
 * the draft, then look for a trigger before the caret; a trigger fills the list, and its absence
 * empties it. Keys and clicks act on that list by one index running through users and then roles.
 * Changes made by the editor itself go out through `textReplaced`, after the draft and caret have
 * both been updated, so that a receiver reading them back finds the new state.
 */
#include "messaging/mention_editor.h"

#include "messaging/suggestion_keys.h"

namespace zephrin {

using namespace Qt::StringLiterals;

namespace {

QVariantList itemsOf(const QList<MentionSuggestion>& list, int firstIndex) {
    QVariantList items;
    int index = firstIndex;
    for (const MentionSuggestion& s : list) {
        items.append(QVariantMap{{u"index"_s, index++},
                                 {u"id"_s, s.id},
                                 {u"type"_s, s.type},
                                 {u"label"_s, s.label},
                                 {u"secondaryLabel"_s, s.secondaryLabel},
                                 {u"colorHex"_s, s.colorHex},
                                 {u"status"_s, s.status}});
    }
    return items;
}

} // namespace

MentionEditor::MentionEditor(std::function<Context()> context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context)) {}

QVariantList MentionEditor::sections() const {
    QVariantList sections;
    if (!m_suggestions.users.isEmpty())
        sections.append(QVariantMap{{u"key"_s, u"users"_s},
                                    {u"title"_s, m_usersTitle},
                                    {u"items"_s, itemsOf(m_suggestions.users, 0)}});
    // Role indices continue after the users, matching the order of flattened(): with three users
    // the first role has index 3, which is what applySuggestion() expects.
    if (!m_suggestions.roles.isEmpty())
        sections.append(
            QVariantMap{{u"key"_s, u"roles"_s},
                        {u"title"_s, m_rolesTitle},
                        {u"items"_s, itemsOf(m_suggestions.roles, int(m_suggestions.users.size()))}});
    return sections;
}

void MentionEditor::resetDraft(const QString& encoded) {
    // The labels are looked up now and become plain text in the draft; a later change of a name
    // does not alter it.
    m_draft = decodeMentions(encoded, m_context().labels());
    m_caret = m_draft.text.size();
    m_dismissed = false;
    closeSuggestions();
    emit textReplaced(m_draft.text, int(m_caret));
    emit edited();
}

void MentionEditor::textEdited(const QString& text, int caret) {
    // Text the draft already holds counts as a caret report only, so an area reporting back what
    // `textReplaced` gave it causes no second `edited`.
    if (text == m_draft.text) {
        caretMoved(caret);
        return;
    }
    // Has to run before the text is overwritten, since it finds the change by comparing old and
    // new.
    m_draft.mentions = keepMentions(m_draft.text, text, m_draft.mentions);
    m_draft.text = text;
    m_caret = caret;
    m_dismissed = false;
    refreshSuggestions();
    emit edited();
}

void MentionEditor::caretMoved(int caret) {
    // An unchanged position must not refresh, or a list closed with Escape would open again.
    if (caret == m_caret)
        return;
    m_caret = caret;
    m_dismissed = false;
    refreshSuggestions();
    emit caretChanged();
}

void MentionEditor::refreshSuggestions() {
    m_trigger = m_dismissed ? std::nullopt : findMentionTrigger(m_draft.text, m_caret);
    if (!m_trigger) {
        closeSuggestions();
        return;
    }
    // Fetched only once a trigger is found, so ordinary typing does not gather members and roles.
    const Context context = m_context();
    m_suggestions = suggestMentions(m_trigger->query, context.members, context.roles, context.currentUserId,
                                    context.locale, context.roleTypeLabel, &m_nameIndex);
    m_usersTitle = context.usersTitle;
    m_rolesTitle = context.rolesTitle;
    m_activeIndex = 0;
    emit suggestionsChanged();
}

void MentionEditor::closeSuggestions() {
    // Read before the list is cleared; afterwards it would be false every time and the signal
    // would never be sent.
    const bool wasOpen = suggestionsOpen();
    m_suggestions = {};
    m_activeIndex = 0;
    if (wasOpen)
        emit suggestionsChanged();
}

bool MentionEditor::keyPressed(int key) {
    if (!suggestionsOpen())
        return false;
    switch (handleSuggestionKey(key, int(m_suggestions.flattened().size()), m_activeIndex)) {
    case SuggestionKey::Moved:
        emit suggestionsChanged();
        return true;
    case SuggestionKey::Apply:
        applySuggestion(m_activeIndex);
        return true;
    case SuggestionKey::Dismiss:
        m_dismissed = true;
        closeSuggestions();
        return true;
    case SuggestionKey::Unused:
        break;
    }
    return false;
}

void MentionEditor::applySuggestion(int index) {
    const QList<MentionSuggestion> all = m_suggestions.flattened();
    // A trigger can outlive its list; with the list empty, the bounds check still refuses every
    // index.
    if (!m_trigger || index < 0 || index >= all.size())
        return;
    const MentionSuggestion& chosen = all[index];
    // Replaces everything from the "@" to the caret. The two zeros are placeholders, because
    // applyMention() sets the range itself.
    m_caret = applyMention(m_draft, m_trigger->start, m_caret, {chosen.id, chosen.type, chosen.label, 0, 0});
    m_trigger.reset();
    closeSuggestions();
    emit textReplaced(m_draft.text, int(m_caret));
    emit edited();
}

void MentionEditor::insertAtCaret(const QString& text) {
    // The caret is -1 until first reported; that, or a position past the end, means appending.
    const qsizetype at = m_caret < 0 || m_caret > m_draft.text.size() ? m_draft.text.size() : m_caret;
    QString after = m_draft.text;
    after.insert(at, text);
    replaceText(after, at + text.size());
}

void MentionEditor::replaceText(const QString& text, qsizetype caret) {
    m_draft.mentions = keepMentions(m_draft.text, text, m_draft.mentions);
    m_draft.text = text;
    m_caret = caret;
    closeSuggestions();
    emit textReplaced(m_draft.text, int(m_caret));
    emit edited();
}

} // namespace zephrin
