#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// Claims of an access token.
struct AccessClaims {
    QString subject;      // sub: user id
    QString sessionId;    // sid
    qint64 issuedAt = 0;  // iat, seconds since the epoch
    qint64 expiresAt = 0; // exp, seconds since the epoch
    QString tokenId;      // jti
};

struct JwtVerification {
    enum class Status { Valid, Malformed, UnsupportedAlgorithm, BadSignature, Expired };
    Status status = Status::Malformed;
    AccessClaims claims;

    bool isValid() const { return status == Status::Valid; }
};

// HS256 access tokens. Only HS256 is accepted: a token claiming any other "alg" (including
// "none") is refused before its signature is looked at.
class JwtCodec {
public:
    explicit JwtCodec(QByteArray secret);

    QByteArray sign(const AccessClaims& claims) const;
    // Any claims, signed the same way (room tokens for the media server).
    QByteArray signClaims(const QJsonObject& claims) const;
    // A token is expired once now >= exp, so a lifetime of 0 yields tokens that are born expired.
    JwtVerification verify(const QByteArray& token, qint64 nowSeconds) const;

private:
    QByteArray signature(const QByteArray& signingInput) const;

    QByteArray m_secret;
};
