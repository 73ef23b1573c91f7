/*
 * Signs a client in to a locally started service, marks one channel as read through the
 * notification API, then asks the service's test route which request body it received, so the
 * check covers what was sent as well as the returned result.
 */
#include "client_fixture.h"
#include "notifications/notification_api.h"

#include <QTest>

using namespace zephrin;
using namespace zephrin::testing;

// Marking a channel's notifications read against the local service.
class TestNotificationApiE2e : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalServiceProcess> m_service;
    std::unique_ptr<TestHttpClient> m_control;

private slots:
    void initTestCase() {
        m_service = std::make_unique<LocalServiceProcess>(QStringList{"--seed", "demo", "--test-controls"});
        QVERIFY2(m_service->start(), qPrintable(m_service->errorString()));
        m_control = std::make_unique<TestHttpClient>(m_service->baseUrl());
    }

    void cleanupTestCase() { m_service.reset(); }

    void markReadSendsTheChannel() {
        ClientFixture client(m_service->baseUrl());
        QVERIFY(client.signIn());
        NotificationApi api({client.api, client.endpoints, client.http, client.tokens});
        const ApiResult result = QCoro::waitFor(api.markChannelRead(QStringLiteral("channel-1")));
        QVERIFY(result.ok());
        const auto last = m_control->get("/api/_test/last-request?method=POST&path=/api/notifications/read");
        // The recorded body is a JSON string inside the reply's own JSON, hence the second parse.
        // Missing or malformed text gives an empty object, and the comparison below then fails.
        const QJsonObject body =
            QJsonDocument::fromJson(last.json().value("body").toString().toUtf8()).object();
        QCOMPARE(body.value("channelId").toString(), QStringLiteral("channel-1"));
    }
};

QTEST_GUILESS_MAIN(TestNotificationApiE2e)
#include "tst_notification_api_e2e.moc"
