#pragma once

#include "messaging/message.h"
#include "net/api_client.h"

#include <QUrl>

namespace zephrin {

// The history endpoints of channels and conversations, and the channel read state.
class MessageApi {
public:
    explicit MessageApi(ApiClient& api)
        : m_api(api) {}

    static constexpr int kPageSize = 50;
    static constexpr int kContextSide = 25;

    // `before` null for the newest page.
    QCoro::Task<ApiOutcome<MessagePage>> channelHistory(QString channelId, QString before);
    QCoro::Task<ApiOutcome<MessageContext>> channelContext(QString channelId, QString messageId);
    QCoro::Task<ApiOutcome<MessagePage>> conversationHistory(QString conversationId, QString before);
    QCoro::Task<ApiOutcome<MessageContext>> conversationContext(QString conversationId, QString messageId);
    // Posts a message; the created message comes back (the view shows it from its hub event).
    QCoro::Task<ApiOutcome<Message>> sendChannelMessage(QString channelId, QString content,
                                                        QString replyToMessageId,
                                                        QList<AttachmentReference> attachments = {});
    // Replaces the content of one of the user's messages; the updated message comes back.
    QCoro::Task<ApiOutcome<Message>> editChannelMessage(QString channelId, QString messageId, QString content);
    // Hands a slash command to its bot; the bot answers with messages of its own.
    QCoro::Task<ApiOutcome<QJsonObject>> runCommand(QString channelId, QString commandId, QString rawInput);
    // Where a stored attachment can be read for a few minutes.
    QCoro::Task<ApiOutcome<QUrl>> attachmentAccessUrl(QString channelId, QString messageId,
                                                      QString attachmentId);
    static QString attachmentSessionPath(const QString& channelId);
    // Moves the user's read position forward; answers the new read state.
    QCoro::Task<ApiOutcome<QJsonObject>> markChannelRead(QString channelId, QString lastReadMessageId);

private:
    QCoro::Task<ApiOutcome<MessagePage>> history(QString scopePath, QString before);
    QCoro::Task<ApiOutcome<MessageContext>> context(QString scopePath, QString messageId);

    ApiClient& m_api;
};

} // namespace zephrin
