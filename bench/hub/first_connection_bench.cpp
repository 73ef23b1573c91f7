// The hub's first connection in a fresh process, as the main page makes it: the request path
// has already signed in (so HTTP is warm), then one HubConnection negotiates, upgrades to a
// WebSocket, shakes hands and invokes Ping. Prints the milliseconds to "connected" and to the
// first Ping's answer. bench/hub/first_connection.sh runs it next to the official client.
// Usage: first_connection_bench <service base URL> <username> <password>
#include "hub/hub_connection.h"
#include "net/http_transport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTimer>
#include <cstdio>

using namespace zephrin;

namespace {

QCoro::Task<int> measure(QUrl base, QString username, QString password) {
    QNetworkAccessManager network;
    HttpTransport http(network);
    HttpRequest login{"POST",
                      QUrl(base.toString() + QStringLiteral("/api/auth/login")),
                      {},
                      QJsonDocument(QJsonObject{{"identifier", username}, {"password", password}}).toJson()};
    login.setHeader("Content-Type", "application/json");
    const HttpResponse answer = co_await http.send(std::move(login));
    const QString token = QJsonDocument::fromJson(answer.body).object().value("accessToken").toString();
    if (!answer.isSuccess() || token.isEmpty()) {
        std::fprintf(stderr, "sign-in failed: %d\n", answer.status);
        co_return 1;
    }

    HubConnectionOptions options;
    options.hubUrl = QUrl(base.toString() + QStringLiteral("/hubs/chat"));
    options.accessTokenFactory = [token]() -> QCoro::Task<QString> { co_return token; };
    options.transports = {TransportKind::WebSockets};
    HubConnection connection(std::move(options), http);

    QElapsedTimer clock;
    clock.start();
    if (const std::optional<HubError> error = co_await connection.start()) {
        std::fprintf(stderr, "connection failed: %s\n", qPrintable(error->message));
        co_return 1;
    }
    const double connected = clock.nsecsElapsed() / 1e6;
    const auto ping = co_await connection.invoke(QStringLiteral("Ping"));
    const double pinged = clock.nsecsElapsed() / 1e6;
    if (!ping.ok()) {
        std::fprintf(stderr, "ping failed: %s\n", qPrintable(ping.error().message));
        co_return 1;
    }
    std::printf("connected_ms %.2f first_ping_ms %.2f\n", connected, pinged);
    co_await connection.stop();
    co_return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: first_connection_bench <service base URL> <username> <password>\n");
        return 2;
    }
    int status = 1;
    QTimer::singleShot(0, &app, [&] {
        [](int& status, QUrl base, QString username, QString password) -> QCoro::Task<> {
            status = co_await measure(base, username, password);
            QCoreApplication::quit();
        }(status, QUrl(QString::fromLocal8Bit(argv[1])), QString::fromLocal8Bit(argv[2]),
                                                                       QString::fromLocal8Bit(argv[3]));
    });
    app.exec();
    return status;
}
