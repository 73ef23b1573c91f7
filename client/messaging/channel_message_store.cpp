/*
 * Changes the per-channel state around the message lists and signals each change of a reply
 * target, jump or highlight. Most setters return early when nothing changes, so listeners can call
 * back in without endless rounds.
 */
#include "messaging/channel_message_store.h"

namespace zephrin {

ChannelMessageStore::ChannelMessageStore(QObject* parent)
    : QObject(parent)
    , m_lists(new MessageLists(this)) {}

void ChannelMessageStore::updateAuthorProfile(const QString& userId, const AuthorPatch& patch) {
    m_lists->updateAuthorProfile(userId, patch);
    // Reply targets are copies of messages, so patching the lists does not reach them.
    for (auto it = m_replyTargets.begin(); it != m_replyTargets.end(); ++it) {
        if (!*it || (*it)->authorId != userId)
            continue;
        MessageLists::applyPatch(**it, patch);
        emit replyTargetChanged(it.key());
    }
}

void ChannelMessageStore::setReplyTarget(const QString& channelId, const Message& message) {
    m_replyTargets.insert(channelId, message);
    emit replyTargetChanged(channelId);
}

void ChannelMessageStore::clearReplyTarget(const QString& channelId) {
    // A channel never seen and one already cleared both read as empty here, so clearing twice
    // signals once.
    if (!m_replyTargets.value(channelId))
        return;
    m_replyTargets.insert(channelId, std::nullopt);
    emit replyTargetChanged(channelId);
}

void ChannelMessageStore::queueJumpTarget(const JumpTarget& target) {
    // The same jump asked for again while it is being served is one jump.
    if (m_pendingJumpTarget == target && m_jumpLoading)
        return;
    m_pendingJumpTarget = target;
    emit pendingJumpTargetChanged();
    // A listener of the signal above may have started the load and raised the flag already; then
    // this emits nothing.
    setJumpLoading(true);
}

void ChannelMessageStore::clearPendingJumpTarget() {
    if (!m_pendingJumpTarget)
        return;
    m_pendingJumpTarget.reset();
    emit pendingJumpTargetChanged();
}

void ChannelMessageStore::setHighlightedMessageId(const QString& messageId) {
    if (m_highlightedMessageId == messageId)
        return;
    m_highlightedMessageId = messageId;
    emit highlightedMessageIdChanged();
}

void ChannelMessageStore::setJumpLoading(bool loading) {
    if (m_jumpLoading == loading)
        return;
    m_jumpLoading = loading;
    emit jumpLoadingChanged();
}

void ChannelMessageStore::reset() {
    m_lists->reset();
    m_replyTargets.clear();
    clearPendingJumpTarget();
    setHighlightedMessageId({});
    setJumpLoading(false);
}

} // namespace zephrin
