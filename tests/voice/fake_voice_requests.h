#pragma once

#include "voice/voice_api.h"

#include <QCoroSignal>
#include <QHash>
#include <QObject>
#include <QSet>

namespace zephrin::testing {

// The service's voice endpoints as a script: every call is recorded ("join channel c1"), a join
// answers the room's grant or a refusal, and held joins wait for the test to release them.
class FakeVoiceRequests : public QObject, public VoiceRequests {
    Q_OBJECT

public:
    QStringList calls;
    // Keyed "channel c1". A room without an entry grants speaking, nobody present.
    QHash<QString, VoiceJoinGrant> grants;
    QHash<QString, int> refusals; // HTTP status of a refused join
    QSet<QString> failingLeaves;
    QHash<QString, QList<VoiceParticipant>> conversationRosters; // absent: 404
    bool holdJoins = false;

    static QString key(const QString& scope, const QString& roomId) { return scope + u' ' + roomId; }

    // Lets the held joins of that room answer.
    void release(const QString& roomKey) {
        m_released.insert(roomKey);
        emit released();
    }

    QCoro::Task<ApiOutcome<VoiceJoinGrant>> join(QString scope, QString roomId) override {
        const QString room = key(scope, roomId);
        calls.append(QStringLiteral("join ") + room);
        while (holdJoins && !m_released.contains(room))
            co_await qCoro(this, &FakeVoiceRequests::released);
        if (refusals.contains(room))
            co_return httpError(refusals.value(room));
        VoiceJoinGrant grant = grants.value(room);
        if (!grants.contains(room)) {
            grant.canPublishMicrophone = true;
            grant.canShareScreen = scope == u"channel";
        }
        grant.url = QUrl(QStringLiteral("wss://media.test"));
        grant.token = QStringLiteral("secret-room-token");
        co_return grant;
    }

    QCoro::Task<ApiResult> leave(QString scope, QString roomId) override {
        const QString room = key(scope, roomId);
        calls.append(QStringLiteral("leave ") + room);
        if (failingLeaves.contains(room))
            co_return httpError(503);
        co_return QJsonValue();
    }

    QCoro::Task<ApiOutcome<QList<VoiceParticipant>>>
    conversationParticipants(QString conversationId) override {
        calls.append(QStringLiteral("participants ") + conversationId);
        if (!conversationRosters.contains(conversationId))
            co_return httpError(404);
        co_return conversationRosters.value(conversationId);
    }

    QCoro::Task<ApiResult> pingConversation(QString conversationId) override {
        calls.append(QStringLiteral("ping ") + conversationId);
        co_return QJsonValue();
    }

signals:
    void released();

private:
    static ApiError httpError(int status) {
        ApiError error;
        error.kind = ApiError::Kind::Http;
        error.status = status;
        return error;
    }

    QSet<QString> m_released;
};

} // namespace zephrin::testing
