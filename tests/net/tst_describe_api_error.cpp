/*
 * Checks the text shown for a failed request in English and in Turkish. Each row pairs an error
 * with the caller's fallback key and values, and one I18n object switches language between the two
 * comparisons. The rows fix the order of choice: a known code in the body wins, otherwise the
 * caller's key is used, while a network failure has its own text and an ended session has none.
 */
#include "i18n/i18n.h"
#include "net/api_error.h"

#include <QJsonObject>
#include <QTest>

using namespace zephrin;

// QTest keeps column values in a QVariant, which needs the type declared. The macro has to stand
// outside any namespace, hence the full name.
Q_DECLARE_METATYPE(zephrin::ApiError)

class TestDescribeApiError : public QObject {
    Q_OBJECT

private slots:
    void texts_data()
    {
        QTest::addColumn<ApiError>("error");
        QTest::addColumn<QString>("fallbackKey");
        QTest::addColumn<QVariantMap>("params");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("turkish");

        const auto http = [](int status, QJsonObject body) { return ApiError{ApiError::Kind::Http, status, body}; };
        // The message "slow down" appears in no expected text: the wording comes from the code,
        // and the metadata only fills it. The number 7 has to be turned into text on the way.
        const QJsonObject rateLimited{{"code", "common.rate_limited"},
                                      {"message", "slow down"},
                                      {"metadata", QJsonObject{{"retryAfterSeconds", 7}}}};

        QTest::newRow("known code fills placeholders from metadata")
            << http(429, rateLimited) << "errors.common.unexpected" << QVariantMap()
            << "You are going too fast. Try again in 7 seconds."
            << "Çok hızlı işlem yapıyorsun. 7 saniye sonra tekrar dene.";
        QTest::newRow("text metadata is used as it stands")
            << http(429, QJsonObject{{"code", "common.rate_limited"},
                                     {"metadata", QJsonObject{{"retryAfterSeconds", "12"}}}})
            << "errors.common.unexpected" << QVariantMap() << "You are going too fast. Try again in 12 seconds."
            << "Çok hızlı işlem yapıyorsun. 12 saniye sonra tekrar dene.";
        // The unfilled placeholder becomes nothing, so the spaces on both sides of it meet. The
        // double space in the expected texts is part of the check.
        QTest::newRow("known code without metadata drops the placeholder")
            << http(429, QJsonObject{{"code", "common.rate_limited"}}) << "errors.common.unexpected"
            << QVariantMap() << "You are going too fast. Try again in  seconds."
            << "Çok hızlı işlem yapıyorsun.  saniye sonra tekrar dene.";
        QTest::newRow("auth code") << http(401, QJsonObject{{"code", "auth.invalid_credentials"}})
                                   << "login.error.generic" << QVariantMap()
                                   << "The username or password is incorrect." << "Kullanıcı adı veya şifre hatalı.";
        QTest::newRow("unknown code falls back to the caller's key")
            << http(400, QJsonObject{{"code", "nobody.knows_this"}}) << "login.error.generic" << QVariantMap()
            << "Something went wrong." << "Bir hata oluştu.";
        QTest::newRow("no body falls back") << http(500, {}) << "errors.common.unexpected" << QVariantMap()
                                            << "An unexpected error occurred." << "Beklenmeyen bir hata oluştu.";
        // The caller's key is a valid one, yet its text is not expected: the kind of error decides
        // first.
        QTest::newRow("network failure")
            << ApiError{ApiError::Kind::Network} << "login.error.generic" << QVariantMap()
            << "The server could not be reached. Check your connection and try again."
            << "Sunucuya ulaşılamadı. Baglantını kontrol edip tekrar dene.";
        // An empty body has no code, so the caller's key is used and its value placeholder is
        // filled from params.
        QTest::newRow("fallback is filled with the caller's values")
            << http(400, {}) << "login.legal.version" << QVariantMap{{"value", "2026-01"}} << "Version: 2026-01"
            << "Sürüm: 2026-01";
        QTest::newRow("an ended session shows nothing")
            << ApiError{ApiError::Kind::SessionEnded} << "errors.common.unexpected" << QVariantMap() << QString()
            << QString();
    }

    void texts()
    {
        QFETCH(ApiError, error);
        QFETCH(QString, fallbackKey);
        QFETCH(QVariantMap, params);
        QFETCH(QString, english);
        QFETCH(QString, turkish);

        I18n i18n([] { return QStringLiteral("en-US"); });
        // Set explicitly before each comparison, so the result does not depend on the language of
        // the machine.
        i18n.setLocale(Locale::En);
        QCOMPARE(describeApiError(error, i18n, fallbackKey, params), english);
        i18n.setLocale(Locale::Tr);
        QCOMPARE(describeApiError(error, i18n, fallbackKey, params), turkish);
    }
};

QTEST_GUILESS_MAIN(TestDescribeApiError)
#include "tst_describe_api_error.moc"
