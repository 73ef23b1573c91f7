/*
 * Checks JwtCodec from two sides. Tokens it signs itself must verify and must also be readable as
 * plain base64url JSON, while tokens assembled by hand mostly carry one chosen defect and must get
 * the matching status. verification_data() builds those tokens with craft() and segment(), and
 * verification() checks them with a codec that holds the same secret. The current time is an
 * argument of verify(), so the expected results do not depend on the clock.
 */
#include "auth/jwt.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QTest>
#include <sodium.h>

using Status = JwtVerification::Status;
// Registers the enum with the meta-type system, so that the expected status can travel through a
// test data column and be read back with QFETCH.
Q_DECLARE_METATYPE(JwtVerification::Status)

namespace {
const QByteArray kSecret(32, 'k');
constexpr qint64 kIssuedAt = 1'700'000'000;
constexpr qint64 kExpiresAt = kIssuedAt + 900;
// Trailing = signs are left off, so craft() computes its signature over unpadded segments.
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray segment(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toBase64(kBase64Url);
}

// Builds a token by hand so that tests can sign headers and payloads the codec would never make.
QByteArray craft(const QJsonObject& header, const QJsonObject& payload, const QByteArray& secret = kSecret) {
    // The MAC covers the encoded text with its dot, not the raw JSON, so these exact bytes must go
    // into the token too.
    const QByteArray input = segment(header) + '.' + segment(payload);
    return input + '.' +
           QMessageAuthenticationCode::hash(input, secret, QCryptographicHash::Sha256).toBase64(kBase64Url);
}

const QJsonObject kHeader{{"alg", "HS256"}, {"typ", "JWT"}};
const QJsonObject kPayload{
    {"sub", "user-1"}, {"sid", "session-1"}, {"iat", kIssuedAt}, {"exp", kExpiresAt}, {"jti", "token-1"}};

// Keeps the header and signature of the first token, so the signature no longer matches the
// payload. Both tokens need at least two segments.
QByteArray withPayloadSegmentOf(const QByteArray& token, const QByteArray& otherToken) {
    QList<QByteArray> parts = token.split('.');
    parts[1] = otherToken.split('.').at(1);
    return parts.join('.');
}
} // namespace

class TestJwt : public QObject {
    Q_OBJECT

private slots:
    // sodium_init() returns 1 when the library is already set up and a negative number on failure,
    // so 0 and 1 both pass.
    void initTestCase() { QVERIFY(sodium_init() >= 0); }

    void signedTokenRoundTrips() {
        const JwtCodec codec(kSecret);
        const QByteArray token = codec.sign({"user-1", "session-1", kIssuedAt, kExpiresAt, "token-1"});
        QCOMPARE(token.count('.'), 2);

        const JwtVerification result = codec.verify(token, kIssuedAt + 10);
        QCOMPARE(result.status, Status::Valid);
        QCOMPARE(result.claims.subject, QStringLiteral("user-1"));
        QCOMPARE(result.claims.sessionId, QStringLiteral("session-1"));
        QCOMPARE(result.claims.issuedAt, kIssuedAt);
        QCOMPARE(result.claims.expiresAt, kExpiresAt);
        QCOMPARE(result.claims.tokenId, QStringLiteral("token-1"));

        // Clients read exp from the payload themselves (base64url JSON, second segment).
        const QJsonObject payload =
            QJsonDocument::fromJson(QByteArray::fromBase64(token.split('.').at(1), kBase64Url)).object();
        QCOMPARE(payload.value("exp").toInteger(), kExpiresAt);
        const QJsonObject header =
            QJsonDocument::fromJson(QByteArray::fromBase64(token.split('.').at(0), kBase64Url)).object();
        QCOMPARE(header.value("alg").toString(), QStringLiteral("HS256"));
    }

    void verification_data() {
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<Status>("expected");

        const QByteArray good = craft(kHeader, kPayload);
        const qint64 before = kExpiresAt - 1;

        QTest::newRow("valid one second before exp") << good << before << Status::Valid;
        // The expiry second itself is already too late: 1'700'000'899 is valid, 1'700'000'900 is
        // not.
        QTest::newRow("expired exactly at exp") << good << kExpiresAt << Status::Expired;
        QTest::newRow("expired after exp") << good << kExpiresAt + 3600 << Status::Expired;
        QTest::newRow("signed with another secret")
            << craft(kHeader, kPayload, QByteArray(32, 'x')) << before << Status::BadSignature;

        QJsonObject otherPayload = kPayload;
        otherPayload.insert("sub", "someone-else");
        QTest::newRow("payload swapped after signing")
            << withPayloadSegmentOf(good, craft(kHeader, otherPayload)) << before << Status::BadSignature;

        // The trailing dot leaves an empty third segment. The expected answer is Malformed, not
        // UnsupportedAlgorithm.
        QTest::newRow("alg none, unsigned")
            << segment({{"alg", "none"}, {"typ", "JWT"}}) + '.' + segment(kPayload) + '.' << before
            << Status::Malformed;
        // The HMAC here is correct for the secret, so the header alone must lead to the refusal.
        QTest::newRow("alg none with a signature")
            << craft({{"alg", "none"}, {"typ", "JWT"}}, kPayload) << before << Status::UnsupportedAlgorithm;
        QTest::newRow("alg HS512") << craft({{"alg", "HS512"}, {"typ", "JWT"}}, kPayload) << before
                                   << Status::UnsupportedAlgorithm;
        QTest::newRow("no alg") << craft({{"typ", "JWT"}}, kPayload) << before
                                << Status::UnsupportedAlgorithm;

        QJsonObject noExp = kPayload;
        noExp.remove("exp");
        QTest::newRow("no exp claim") << craft(kHeader, noExp) << before << Status::Malformed;
        // The same digits as a JSON string: exp must be a number, and text is not converted.
        QJsonObject textExp = kPayload;
        textExp.insert("exp", QString::number(kExpiresAt));
        QTest::newRow("exp as text") << craft(kHeader, textExp) << before << Status::Malformed;
        QJsonObject noSession = kPayload;
        noSession.remove("sid");
        QTest::newRow("no sid claim") << craft(kHeader, noSession) << before << Status::Malformed;

        QTest::newRow("empty") << QByteArray() << before << Status::Malformed;
        // Cuts off the signature together with the dot before it.
        QTest::newRow("two segments") << good.left(good.lastIndexOf('.')) << before << Status::Malformed;
        QTest::newRow("four segments") << good + ".abc" << before << Status::Malformed;
        QTest::newRow("not base64") << QByteArray("***.***.***") << before << Status::Malformed;
        QTest::newRow("header not JSON")
            << QByteArray("bm90IGpzb24.") + segment(kPayload) + ".c2ln" << before << Status::Malformed;
    }

    void verification() {
        QFETCH(QByteArray, token);
        QFETCH(qint64, now);
        QFETCH(Status, expected);
        QCOMPARE(JwtCodec(kSecret).verify(token, now).status, expected);
    }

    void zeroLifetimeTokensAreBornExpired() {
        const JwtCodec codec(kSecret);
        // Issue and expiry time are equal, and a token is expired from its exp second on, so this
        // one has no valid moment.
        const QByteArray token = codec.sign({"user-1", "session-1", kIssuedAt, kIssuedAt, "token-1"});
        QCOMPARE(codec.verify(token, kIssuedAt).status, Status::Expired);
    }
};

QTEST_GUILESS_MAIN(TestJwt)
#include "tst_localservice_jwt.moc"
