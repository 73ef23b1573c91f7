/*
 * Runs one in-place edit at a time, from opening the editor on a stored message to saving or
 * dropping the draft. An edit is open exactly while m_message holds a copy of the message. A save
 * sends the draft through MessageApi, puts the returned message into the store and closes; begin,
 * save and cancel do nothing while it is under way, but reset always gets through.
 */
#include "messaging/message_editing.h"

#include "core/logging.h"
#include "i18n/i18n.h"
#include "messaging/channel_message_store.h"
#include "messaging/message_api.h"

namespace zephrin {

using namespace Qt::StringLiterals;

// m_deps is declared before m_editor and so is ready when the editor takes its mention context.
// The parameter deps has been moved from by then.
MessageEditing::MessageEditing(Dependencies deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_editor(new MentionEditor(m_deps.mentionContext, this)) {}

bool MessageEditing::begin(const QString& channelId, const QString& messageId) {
    if (m_busy)
        return false;
    for (const Message& message : m_deps.store.messages(channelId)) {
        if (message.id != messageId)
            continue;
        if (message.isDeleted || message.authorId != m_deps.userId())
            return false;
        m_message = message;
        m_editor->resetDraft(message.content);
        emit messageIdChanged();
        emit opened();
        return true;
    }
    return false;
}

// Walks from the newest message back and leaves the opening, with its checks, to begin.
bool MessageEditing::beginLastOwn(const QString& channelId) {
    const QList<Message>& messages = m_deps.store.messages(channelId);
    const QString userId = m_deps.userId();
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        if (it->authorId == userId && !it->isDeleted)
            return begin(channelId, it->id);
    }
    return false;
}

QCoro::Task<> MessageEditing::saveEdit() {
    if (!m_message || m_busy)
        co_return;
    // Copied because reset can clear m_message while the request is under way.
    const Message message = *m_message;
    const QString content = m_editor->encodedValue().trimmed();
    // Unchanged: nothing to tell the service.
    if (content == message.content) {
        close();
        co_return;
    }
    const FlowEpoch::Ticket ticket = m_flows.ticket();
    setBusy(true);
    ApiOutcome<Message> edited =
        co_await m_deps.api.editChannelMessage(message.channelId, message.id, content);
    // After a reset the answer is dropped whole. The busy flag is left alone too, as reset has
    // already cleared it and a newer save may have set it again.
    if (!ticket.current())
        co_return;
    setBusy(false);
    // On failure the editor stays open with the draft, so the user can try again. An ended session
    // raises no message here.
    if (!edited) {
        qCInfo(lcMessaging) << "edit failed" << edited.error().status;
        if (!edited.error().isSessionEnded())
            emit failed(m_deps.i18n.translate(u"chat.editFailed"_s));
        co_return;
    }
    m_deps.store.updateMessage(edited.value());
    close();
}

void MessageEditing::cancel() {
    if (!m_message || m_busy)
        return;
    m_editor->resetDraft(m_message->content);
    close();
}

bool MessageEditing::keyPressed(int key, int modifiers) {
    // The editor goes first, so that a key it uses for its suggestions neither saves nor cancels
    // the edit.
    if (m_editor->keyPressed(key))
        return true;
    // Enter with Shift is not used here and stays with the text area. During a save, Enter and
    // Escape still count as used although they do nothing.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !(modifiers & Qt::ShiftModifier)) {
        save();
        return true;
    }
    if (key == Qt::Key_Escape) {
        cancel();
        return true;
    }
    return false;
}

void MessageEditing::close() {
    // Cleared before the signals, so a handler that reads messageId already gets an empty string.
    m_message.reset();
    emit messageIdChanged();
    emit closed();
}

void MessageEditing::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void MessageEditing::reset() {
    // The flow ends first, so an answer still to come finds its ticket out of date.
    m_flows.end();
    setBusy(false);
    if (m_message)
        close();
}

} // namespace zephrin
