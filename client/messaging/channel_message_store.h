/*
 * Keeps what the views of text channels share: the message lists, a reply target for each channel,
 * and one jump with its highlight. List calls pass straight to the MessageLists object, with the
 * channel id as its scope, while replies and jumps are held here. A jump passes through three
 * fields: the queued target, the loading flag while it is served, and the id to highlight once the
 * message is listed.
 */
#pragma once

#include "messaging/message_lists.h"

#include <QObject>
#include <optional>

namespace zephrin {

// The messages of text channels: one list per channel, the message each composer answers, and
// the jump the timeline is asked to serve.
class ChannelMessageStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString highlightedMessageId READ highlightedMessageId NOTIFY highlightedMessageIdChanged)
    Q_PROPERTY(bool jumpLoading READ jumpLoading NOTIFY jumpLoadingChanged)

public:
    explicit ChannelMessageStore(QObject* parent = nullptr);

    MessageLists* lists() const { return m_lists; }
    const QList<Message>& messages(const QString& channelId) const { return m_lists->messages(channelId); }
    bool hasMore(const QString& channelId) const { return m_lists->hasMore(channelId); }
    QString oldestId(const QString& channelId) const { return m_lists->oldestId(channelId); }
    bool loading(const QString& channelId) const { return m_lists->loading(channelId); }
    // Returns a copy, empty when the composer of that channel answers nothing.
    std::optional<Message> replyTarget(const QString& channelId) const {
        return m_replyTargets.value(channelId);
    }
    const std::optional<JumpTarget>& pendingJumpTarget() const { return m_pendingJumpTarget; }
    QString highlightedMessageId() const { return m_highlightedMessageId; }
    bool jumpLoading() const { return m_jumpLoading; }

    void setMessages(const QString& channelId, QList<Message> messages, bool hasMore,
                     const QString& oldestId) {
        m_lists->setMessages(channelId, std::move(messages), hasMore, oldestId);
    }
    void prependMessages(const QString& channelId, const QList<Message>& older, bool hasMore,
                         const QString& oldestId) {
        m_lists->prependMessages(channelId, older, hasMore, oldestId);
    }
    // Into the list of the message's channel; false when that list already held the id.
    bool appendMessage(const Message& message) { return m_lists->appendMessage(message.channelId, message); }
    // The message's own channelId picks the list, so it must be filled in.
    void updateMessage(const Message& message) { m_lists->updateMessage(message.channelId, message); }
    void setMessageReactions(const QString& channelId, const QString& messageId,
                             const QList<ReactionSummary>& reactions) {
        m_lists->setReactions(channelId, messageId, reactions);
    }
    void deleteMessage(const QString& channelId, const QString& messageId) {
        m_lists->deleteMessage(channelId, messageId);
    }
    void setLoading(const QString& channelId, bool loading) { m_lists->setLoading(channelId, loading); }
    // Changes the author both in the lists and in the reply targets that quote the same user.
    void updateAuthorProfile(const QString& userId, const AuthorPatch& patch);

    void setReplyTarget(const QString& channelId, const Message& message);
    void clearReplyTarget(const QString& channelId);

    // Replaces a target queued earlier. The same target again is ignored while jumpLoading is true
    // and queued anew afterwards.
    void queueJumpTarget(const JumpTarget& target);
    void clearPendingJumpTarget();
    // An empty id takes the highlight away.
    void setHighlightedMessageId(const QString& messageId);
    void setJumpLoading(bool loading);
    void reset();

signals:
    void replyTargetChanged(const QString& channelId);
    void pendingJumpTargetChanged();
    void highlightedMessageIdChanged();
    void jumpLoadingChanged();

private:
    // Created with this store as its QObject parent, which deletes it.
    MessageLists* m_lists;
    // Keyed by channel id. A cleared target stays as an empty entry and reads like a missing one.
    QHash<QString, std::optional<Message>> m_replyTargets;
    // One jump for all channels: it names its channel and waits until it is cleared.
    std::optional<JumpTarget> m_pendingJumpTarget;
    QString m_highlightedMessageId;
    bool m_jumpLoading = false;
};

} // namespace zephrin
