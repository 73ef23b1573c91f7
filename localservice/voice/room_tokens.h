#pragma once

#include "auth/jwt.h"

#include <QJsonObject>
#include <QString>

// What a room token lets its holder do in one media room.
struct RoomGrant {
    QString identity;                  // the user id; the media server shows it as the participant identity
    QString name;                      // the name the others see
    QString room;                      // VoiceRoom::mediaName
    bool canPublishMicrophone = false; // microphone and camera
    bool canShareScreen = false;       // a screen and its audio
};

// Short-lived access tokens for the media server: HS256 JWTs with its claims (iss = API key,
// sub = identity, name, and a video grant naming the room and the sources the holder may
// publish). The key is the secret as 64 hexadecimal characters, because the media server takes
// its API secret as text.
class RoomTokenIssuer {
public:
    static constexpr int kSecretBytes = 32;
    static constexpr qint64 kLifetimeSeconds = 10 * 60;
    static constexpr const char* kApiKey = "zephrin-local";

    explicit RoomTokenIssuer(const QByteArray& secret);

    // The secret as the media server takes it: the key text it checks tokens with.
    static QByteArray mediaServerKey(const QByteArray& secret) { return secret.toHex(); }
    // What the media server presents when it reports to the service: an HMAC of a fixed label
    // under that key, so it needs no second secret and the key itself never travels.
    static QByteArray mediaReportBearer(const QByteArray& secret);

    static QJsonObject claims(const RoomGrant& grant, qint64 nowSeconds, const QString& tokenId);
    QByteArray issue(const RoomGrant& grant, qint64 nowSeconds) const;

private:
    JwtCodec m_codec;
};
