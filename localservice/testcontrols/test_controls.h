#pragma once

#include "http/http_types.h"

#include <QHash>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>

// State behind the /api/_test endpoints: a count of every request received, canned failures
// that answer matching requests before any other handling, and held responses.
class TestControls {
public:
    struct Failure {
        QByteArray method; // empty: any method
        QString path;      // exact path, e.g. "/api/users/me"
        int status = 500;
        QJsonObject body;
        int remaining = 1;
    };

    void addFailure(Failure failure);

    // The next request with that method and exact path is handled on arrival, but its
    // response waits until release().
    void addHold(const QByteArray& method, const QString& path);
    // Takes the delivery of a response when a hold matches its request.
    bool hold(const HttpRequest& request, const std::function<void()>& delivery);
    // Delivers every held response of that method and path, oldest first, and drops the holds
    // still waiting for a request. Answers how many responses went out.
    int release(const QByteArray& method, const QString& path);
    int heldCount(const QByteArray& method, const QString& path) const;

    // Counts the request, then answers it with a queued failure if one matches.
    std::optional<HttpResponse> intercept(const HttpRequest& request);
    // An empty method sums over all methods.
    int requestCount(const QByteArray& method, const QString& path) const;
    // The body of the last request received for that method and path, so tests can check
    // exactly what a client sent.
    std::optional<QByteArray> lastBody(const QByteArray& method, const QString& path) const;
    // SHA-256 (hex) of the bearer token of every request for that method and path, in order
    // ("" for a request without one), so tests can tell which token a client sent without the
    // token itself leaving the service.
    QStringList bearerDigests(const QByteArray& method, const QString& path) const;

private:
    QHash<QString, QHash<QByteArray, int>> m_counts;                // path -> method -> count
    QHash<QString, QHash<QByteArray, QByteArray>> m_lastBodies;     // path -> method -> body
    QHash<QString, QHash<QByteArray, QStringList>> m_bearerDigests; // path -> method -> digests
    std::deque<Failure> m_failures;

    struct Held {
        QByteArray method;
        QString path;
        std::function<void()> delivery; // empty while waiting for its request
    };
    std::deque<Held> m_holds;
};
