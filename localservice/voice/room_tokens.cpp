/*
 * Turns a room grant into JWT claims signed with the hexadecimal text of the service's secret, the
 * same key text the report bearer's HMAC is derived from, so a new secret changes both.
 */
#include "voice/room_tokens.h"

#include <QJsonArray>
#include <QMessageAuthenticationCode>
#include <QUuid>

RoomTokenIssuer::RoomTokenIssuer(const QByteArray& secret)
    : m_codec(mediaServerKey(secret)) {}

QByteArray RoomTokenIssuer::mediaReportBearer(const QByteArray& secret) {
    return QMessageAuthenticationCode::hash("zephrin-media-report", mediaServerKey(secret),
                                            QCryptographicHash::Sha256)
        .toHex();
}

QJsonObject RoomTokenIssuer::claims(const RoomGrant& grant, qint64 nowSeconds, const QString& tokenId) {
    QJsonArray sources;
    if (grant.canPublishMicrophone)
        sources << QStringLiteral("microphone") << QStringLiteral("camera");
    if (grant.canShareScreen)
        sources << QStringLiteral("screen_share") << QStringLiteral("screen_share_audio");
    // canPublish follows the list, so a grant with neither right gives a token that may join and
    // subscribe but publish nothing.
    const QJsonObject video{{"room", grant.room},
                            {"roomJoin", true},
                            {"canSubscribe", true},
                            {"canPublishData", true},
                            {"canPublish", !sources.isEmpty()},
                            {"canPublishSources", sources}};
    // Issue time and start of validity coincide, and expiry counts from them: a token issued at
    // second 1000 runs out at 1600.
    return QJsonObject{{"iss", QString::fromLatin1(kApiKey)},
                       {"sub", grant.identity},
                       {"name", grant.name},
                       {"jti", tokenId},
                       {"iat", nowSeconds},
                       {"nbf", nowSeconds},
                       {"exp", nowSeconds + kLifetimeSeconds},
                       {"video", video}};
}

QByteArray RoomTokenIssuer::issue(const RoomGrant& grant, qint64 nowSeconds) const {
    return m_codec.signClaims(claims(grant, nowSeconds, QUuid::createUuid().toString(QUuid::WithoutBraces)));
}
