#pragma once

#include "core/realtime.h"
#include "local_service_process.h"
#include "net/api_client.h"
#include "net/endpoints.h"
#include "net/http_transport.h"
#include "net/jwt.h"
#include "net/secret_backend.h"
#include "net/session_hooks.h"
#include "net/token_store.h"
#include "state/local_storage.h"
#include "test_http_client.h"

#include <QNetworkAccessManager>
#include <functional>

namespace zephrin::testing {

// Counts what the request path asked of the rest of the client.
class RecordingHooks : public SessionHooks {
public:
    int stops = 0;
    int restarts = 0;
    int reloads = 0;
    // Runs at each stop, to record the state of the moment.
    std::function<void()> onStop;

    QCoro::Task<> stopRealtime() override
    {
        ++stops;
        if (onStop)
            onStop();
        co_return;
    }
    QCoro::Task<> restartRealtime() override
    {
        ++restarts;
        co_return;
    }
    void reloadViews() override { ++reloads; }
};

// Records the hub group wishes and starts made of it, for tests without a hub.
class RecordingRealtime : public RealtimeGroups, public RealtimeConnection {
public:
    QStringList wishes;
    int starts = 0;

    void joinServer(const QString& id) override { wishes.append(QStringLiteral("join server ") + id); }
    void leaveServer(const QString& id) override { wishes.append(QStringLiteral("leave server ") + id); }
    void joinChannel(const QString& id) override { wishes.append(QStringLiteral("join channel ") + id); }
    void leaveChannel(const QString& id) override { wishes.append(QStringLiteral("leave channel ") + id); }
    void joinConversation(const QString& id) override { wishes.append(QStringLiteral("join conversation ") + id); }
    void leaveConversation(const QString& id) override {
        wishes.append(QStringLiteral("leave conversation ") + id);
    }
    QCoro::Task<> startSignalR() override {
        ++starts;
        co_return;
    }
    QCoro::Task<> stopSignalR() override { co_return; }
};

// The client's request path wired to a running local service, without views.
struct ClientFixture {
    explicit ClientFixture(const QUrl& origin)
        : endpoints{origin, origin}
    {
    }

    Endpoints endpoints;
    QNetworkAccessManager network;
    HttpTransport http{network};
    LocalStorage localStorage;
    SessionStorage sessionStorage;
    MemorySecretBackend secrets;
    RecordingHooks hooks;
    TokenStore tokens{endpoints, http, localStorage, sessionStorage, secrets, hooks};
    ApiClient api{endpoints, http, tokens, hooks};

    // Signs in through the API and stores the session, as the sign-in page does.
    bool signIn(const QString& identifier = QStringLiteral("demo"),
                const QString& password = QStringLiteral("demo-password"))
    {
        const auto result = QCoro::waitFor(api.post(
            QStringLiteral("/auth/login"), QJsonObject{{"identifier", identifier}, {"password", password}}));
        if (!result.ok())
            return false;
        const auto record = SessionRecord::fromJson(result.value().toObject());
        if (!record)
            return false;
        tokens.storeSession(*record);
        return true;
    }

    // Makes the stored access token look `secondsLeft` from expiry by moving the client's clock.
    void ageAccessToken(double secondsLeft)
    {
        const double exp = readTokenExpiry(tokens.readAccessToken().value_or(QString())).value_or(0);
        const auto shifted = QDateTime::fromMSecsSinceEpoch(qint64((exp - secondsLeft) * 1000), Qt::UTC);
        const qint64 offset = QDateTime::currentDateTimeUtc().msecsTo(shifted);
        tokens.setClock([offset] { return QDateTime::currentDateTimeUtc().addMSecs(offset); });
    }
};

} // namespace zephrin::testing
