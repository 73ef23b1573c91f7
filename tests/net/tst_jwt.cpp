#include "net/jwt.h"

#include <QTest>

using namespace zephrin;

namespace {
QString tokenWithPayload(const QByteArray& payloadJson)
{
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.") + QString::fromLatin1(payloadJson.toBase64(
               QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
           + QStringLiteral(".c2ln");
}

const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
} // namespace

class TestJwt : public QObject {
    Q_OBJECT

private slots:
    void expiry_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("hasExpiry");
        QTest::addColumn<double>("expiry");

        QTest::newRow("integer exp") << tokenWithPayload(R"({"exp":1800000100})") << true << 1800000100.0;
        QTest::newRow("fractional exp") << tokenWithPayload(R"({"exp":1800000100.5})") << true << 1800000100.5;
        // base64url characters that plain base64 writes as + and /
        QTest::newRow("url-safe alphabet") << tokenWithPayload(R"({"exp":1800000100,"n":"??>>"})") << true
                                           << 1800000100.0;
        QTest::newRow("exp as text") << tokenWithPayload(R"({"exp":"1800000100"})") << false << 0.0;
        QTest::newRow("no exp") << tokenWithPayload(R"({"sub":"u1"})") << false << 0.0;
        QTest::newRow("payload not JSON") << tokenWithPayload("not json") << false << 0.0;
        QTest::newRow("payload an array") << tokenWithPayload("[1,2]") << false << 0.0;
        QTest::newRow("payload not base64") << QStringLiteral("a.!!!.c") << false << 0.0;
        QTest::newRow("one segment") << QStringLiteral("opaque-token") << false << 0.0;
        QTest::newRow("empty") << QString() << false << 0.0;
    }

    void expiry()
    {
        QFETCH(QString, token);
        QFETCH(bool, hasExpiry);
        QFETCH(double, expiry);
        const auto exp = readTokenExpiry(token);
        QCOMPARE(exp.has_value(), hasExpiry);
        if (hasExpiry)
            QCOMPARE(*exp, expiry);
    }

    void expiring_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("expiring");

        QTest::newRow("30 s left, 45 s wanted") << tokenWithPayload(R"({"exp":1800000030})") << 45.0 << true;
        QTest::newRow("exactly at the limit") << tokenWithPayload(R"({"exp":1800000060})") << 60.0 << true;
        QTest::newRow("just past the limit") << tokenWithPayload(R"({"exp":1800000060.5})") << 60.0 << false;
        QTest::newRow("already expired") << tokenWithPayload(R"({"exp":1799999000})") << 0.0 << true;
        QTest::newRow("plenty left") << tokenWithPayload(R"({"exp":1800000900})") << 60.0 << false;
        QTest::newRow("no expiry never expires") << tokenWithPayload(R"({"sub":"u1"})") << 1e9 << false;
        QTest::newRow("not a JWT never expires") << QStringLiteral("opaque") << 1e9 << false;
    }

    void expiring()
    {
        QFETCH(QString, token);
        QFETCH(double, seconds);
        QFETCH(bool, expiring);
        QCOMPARE(isTokenExpiring(token, seconds, now), expiring);
    }
};

QTEST_GUILESS_MAIN(TestJwt)
#include "tst_jwt.moc"
