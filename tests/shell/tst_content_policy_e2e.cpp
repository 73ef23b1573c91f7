#include "content_policy.h"
#include "local_service_process.h"

#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace zephrin;

// The views' network manager against the local service: a redirect is followed only to a place
// the content policy allows.
class TestContentPolicyE2e : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalServiceProcess> m_service;

    QUrl redirectTo(const QUrl& target) const {
        QUrl url = m_service->apiUrl(QStringLiteral("/_test/redirect"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("to"), QString::fromUtf8(target.toEncoded()));
        url.setQuery(query);
        return url;
    }

private slots:
    void initTestCase() {
        m_service = std::make_unique<LocalServiceProcess>(QStringList{"--test-controls"});
        QVERIFY2(m_service->start(), qPrintable(m_service->errorString()));
    }

    void redirectsPassThePolicy_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("followed");
        // Development builds allow 127.0.0.1 and localhost. The IPv4-mapped IPv6 form reaches the
        // same service (nothing leaves the machine), yet the policy refuses it by name.
        QTest::newRow("to an allowed host") << "127.0.0.1" << true;
        QTest::newRow("to a refused host") << "::ffff:127.0.0.1" << false;
    }

    void redirectsPassThePolicy() {
        QFETCH(QString, host);
        QFETCH(bool, followed);
        PolicyNetworkAccessManager network(ContentPolicy(QStringLiteral("zephrin.app"), true));
        QUrl target = m_service->apiUrl(QStringLiteral("/legal/catalog"));
        target.setHost(host);
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(redirectTo(target))));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(20000));
        if (followed) {
            QCOMPARE(reply->error(), QNetworkReply::NoError);
            QCOMPARE(reply->url(), target);
            QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        } else {
            QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
        }
    }

    void cleanupTestCase() { m_service.reset(); }
};

QTEST_GUILESS_MAIN(TestContentPolicyE2e)
#include "tst_content_policy_e2e.moc"
