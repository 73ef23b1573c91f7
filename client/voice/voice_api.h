#pragma once

#include "net/api_client.h"
#include "voice/voice_participant.h"

#include <QCoroTask>
#include <QUrl>

namespace zephrin {

// The service's admission to a voice room.
struct VoiceJoinGrant {
    QUrl url;      // the media server
    QString token; // the room token; never logged
    QList<VoiceParticipant> participants;
    bool canPublishMicrophone = true;
    bool canShareScreen = false;

    // Absent flags: speaking allowed; screen sharing allowed in a channel, not in a conversation.
    // A grant without a URL or token is no admission at all.
    static std::optional<VoiceJoinGrant> fromJson(const QJsonValue& json, const QString& scope);
};

// The voice requests the session sends; the scope is "channel" or "conversation".
class VoiceRequests {
public:
    virtual ~VoiceRequests() = default;

    virtual QCoro::Task<ApiOutcome<VoiceJoinGrant>> join(QString scope, QString roomId) = 0;
    virtual QCoro::Task<ApiResult> leave(QString scope, QString roomId) = 0;
    virtual QCoro::Task<ApiOutcome<QList<VoiceParticipant>>>
    conversationParticipants(QString conversationId) = 0;
    virtual QCoro::Task<ApiResult> pingConversation(QString conversationId) = 0;
};

// The voice endpoints of the service.
class VoiceApi : public VoiceRequests {
public:
    explicit VoiceApi(ApiClient& api)
        : m_api(api) {}

    // POST /channels/{id}/voice/join or /conversations/{id}/voice/join.
    QCoro::Task<ApiOutcome<VoiceJoinGrant>> join(QString scope, QString roomId) override;
    // POST .../voice/leave; idempotent on the service.
    QCoro::Task<ApiResult> leave(QString scope, QString roomId) override;
    // GET /conversations/{id}/voice/participants.
    QCoro::Task<ApiOutcome<QList<VoiceParticipant>>>
    conversationParticipants(QString conversationId) override;
    // POST /conversations/{id}/voice/ping.
    QCoro::Task<ApiResult> pingConversation(QString conversationId) override;

    // "/channels/<id>/voice/<action>" or "/conversations/<id>/voice/<action>".
    static QString voicePath(const QString& scope, const QString& roomId, const QString& action);

private:
    ApiClient& m_api;
};

} // namespace zephrin
