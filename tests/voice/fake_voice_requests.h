#pragma once

#include "voice/voice_api.h"

#include <QCoroSignal>
#include <QHash>
#include <QObject>
#include <QSet>

namespace zephrin::testing {

// Opens once: what one held request waits for.
class RequestGate : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void opened();
};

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

    // Lets the held joins of that room answer, and those that come later.
    void release(const QString& roomKey) {
        m_released.insert(roomKey);
        for (RequestGate* gate : m_gates.values(roomKey)) {
            emit gate->opened();
            gate->deleteLater();
        }
        m_gates.remove(roomKey);
    }

    QCoro::Task<ApiOutcome<VoiceJoinGrant>> join(QString scope, QString roomId) override {
        const QString room = key(scope, roomId);
        calls.append(QStringLiteral("join ") + room);
        if (holdJoins && !m_released.contains(room)) {
            auto* gate = new RequestGate(this);
            m_gates.insert(room, gate);
            co_await qCoro(gate, &RequestGate::opened);
        }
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

private:
    static ApiError httpError(int status) {
        ApiError error;
        error.kind = ApiError::Kind::Http;
        error.status = status;
        return error;
    }

    QSet<QString> m_released;
    QMultiHash<QString, RequestGate*> m_gates;
};

} // namespace zephrin::testing
