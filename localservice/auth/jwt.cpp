/*
 * Builds and checks compact tokens made of three base64url segments, header, payload and HMAC,
 * joined by dots. Signing serialises the claims and appends a MAC over the first two segments.
 * Verification runs the other way in a fixed order: shape, algorithm, signature, then claims, so
 * the payload is parsed after its MAC has matched. The codec holds just the secret, and the caller
 * supplies the time.
 */
#include "auth/jwt.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <sodium.h>

namespace {
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray encodeSegment(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toBase64(kBase64Url);
}

// Strict decoding: a character outside the base64url alphabet fails the whole segment instead of
// being skipped, and out is left untouched.
bool decodeSegment(const QByteArray& segment, QByteArray* out) {
    auto result =
        QByteArray::fromBase64Encoding(segment, kBase64Url | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return false;
    *out = *result;
    return true;
}

bool decodeObject(const QByteArray& segment, QJsonObject* out) {
    QByteArray json;
    if (!decodeSegment(segment, &json))
        return false;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return false;
    *out = document.object();
    return true;
}
} // namespace

JwtCodec::JwtCodec(QByteArray secret)
    : m_secret(std::move(secret)) {}

// Returns the raw 32-byte MAC; signClaims encodes it for the token, while verify compares it with
// the decoded third segment.
QByteArray JwtCodec::signature(const QByteArray& signingInput) const {
    return QMessageAuthenticationCode::hash(signingInput, m_secret, QCryptographicHash::Sha256);
}

QByteArray JwtCodec::sign(const AccessClaims& claims) const {
    return signClaims(QJsonObject{{"sub", claims.subject},
                                  {"sid", claims.sessionId},
                                  {"iat", claims.issuedAt},
                                  {"exp", claims.expiresAt},
                                  {"jti", claims.tokenId}});
}

QByteArray JwtCodec::signClaims(const QJsonObject& claims) const {
    const QJsonObject header{{"alg", "HS256"}, {"typ", "JWT"}};
    const QByteArray signingInput = encodeSegment(header) + '.' + encodeSegment(claims);
    return signingInput + '.' + signature(signingInput).toBase64(kBase64Url);
}

JwtVerification JwtCodec::verify(const QByteArray& token, qint64 nowSeconds) const {
    using Status = JwtVerification::Status;
    JwtVerification result;
    const QList<QByteArray> parts = token.split('.');
    // Splitting keeps empty pieces, so "a..b" has three parts and needs the emptiness checks. An
    // early plain return reports Malformed, the default status.
    if (parts.size() != 3 || parts.at(0).isEmpty() || parts.at(1).isEmpty() || parts.at(2).isEmpty())
        return result;

    QJsonObject header;
    if (!decodeObject(parts.at(0), &header))
        return result;
    if (header.value("alg").toString() != QLatin1String("HS256")) {
        result.status = Status::UnsupportedAlgorithm;
        return result;
    }

    QByteArray presented;
    if (!decodeSegment(parts.at(2), &presented))
        return result;
    // The MAC covers the segments exactly as received. Re-encoding the parsed JSON could change
    // spacing or key order and break a valid signature.
    const QByteArray expected = signature(parts.at(0) + '.' + parts.at(1));
    // sodium_memcmp reads the same number of bytes from both buffers, so the lengths must match
    // first. Its running time does not reveal where the bytes differ.
    if (presented.size() != expected.size() || sodium_memcmp(presented.constData(), expected.constData(),
                                                             static_cast<size_t>(expected.size())) != 0) {
        result.status = Status::BadSignature;
        return result;
    }

    QJsonObject payload;
    if (!decodeObject(parts.at(1), &payload))
        return result;
    const QJsonValue exp = payload.value("exp");
    const QJsonValue sub = payload.value("sub");
    const QJsonValue sid = payload.value("sid");
    // These three claims are mandatory. A missing iat or jti is tolerated and reads as 0 or an
    // empty string.
    if (!exp.isDouble() || !sub.isString() || !sid.isString())
        return result;

    result.claims.subject = sub.toString();
    result.claims.sessionId = sid.toString();
    result.claims.expiresAt = static_cast<qint64>(exp.toDouble());
    result.claims.issuedAt = static_cast<qint64>(payload.value("iat").toDouble());
    result.claims.tokenId = payload.value("jti").toString();
    // Claims are filled in for expired tokens too, so callers must check the status. With exp
    // 1000, second 999 is Valid and second 1000 is Expired.
    result.status = nowSeconds >= result.claims.expiresAt ? Status::Expired : Status::Valid;
    return result;
}
