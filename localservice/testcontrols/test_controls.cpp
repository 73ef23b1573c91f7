/*
 * Records incoming requests and lets tests change how they are answered. intercept() logs the
 * count, body and token digest by path and method, then may answer with a queued failure. Holds
 * work at the other end: addHold() sets a place, hold() parks a finished response's delivery in
 * it, and release() sends it. Methods given by tests are upper-cased, then compared with the
 * request's method as received.
 */
#include "testcontrols/test_controls.h"

#include "core/logging.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <algorithm>

void TestControls::addFailure(Failure failure) {
    failure.method = failure.method.toUpper();
    m_failures.push_back(std::move(failure));
}

// Recording comes before the search for a failure, so requests answered by an injected failure are
// counted too.
std::optional<HttpResponse> TestControls::intercept(const HttpRequest& request) {
    ++m_counts[request.path][request.method];
    m_lastBodies[request.path][request.method] = request.body;
    const QByteArray authorization = request.header("Authorization");
    // An absent header, or one that does not start with exactly "Bearer ", leaves the token empty.
    // An empty digest is still appended, which keeps the list in step with the request count.
    const QByteArray bearer = authorization.startsWith("Bearer ") ? authorization.mid(7) : QByteArray();
    m_bearerDigests[request.path][request.method].append(
        bearer.isEmpty()
            ? QString()
            : QString::fromLatin1(QCryptographicHash::hash(bearer, QCryptographicHash::Sha256).toHex()));

    // The failure added first wins among those that match, and later ones wait until it is used
    // up.
    for (auto it = m_failures.begin(); it != m_failures.end(); ++it) {
        if (it->path != request.path || (!it->method.isEmpty() && it->method != request.method))
            continue;
        // Built before the erase below, which destroys the entry it reads from.
        HttpResponse response{it->status, QJsonDocument(it->body).toJson(QJsonDocument::Compact),
                              "application/json"};
        // With remaining at 2 the entry answers two requests: the first leaves 1, the second
        // leaves 0 and removes it. A starting value of 0 or less still answers once. Erasing
        // inside the loop is fine because the function returns without touching the iterator
        // again.
        if (--it->remaining <= 0)
            m_failures.erase(it);
        qCInfo(lcTestControls).noquote()
            << "injected" << response.status << "for" << request.method << request.path;
        return response;
    }
    return std::nullopt;
}

int TestControls::requestCount(const QByteArray& method, const QString& path) const {
    const QHash<QByteArray, int> byMethod = m_counts.value(path);
    if (!method.isEmpty())
        return byMethod.value(method.toUpper());
    int total = 0;
    for (const int count : byMethod)
        total += count;
    return total;
}

// nullopt means no such request came; a request with an empty body gives an empty array instead.
std::optional<QByteArray> TestControls::lastBody(const QByteArray& method, const QString& path) const {
    const auto byMethod = m_lastBodies.constFind(path);
    if (byMethod == m_lastBodies.constEnd())
        return std::nullopt;
    const auto body = byMethod->constFind(method.toUpper());
    if (body == byMethod->constEnd())
        return std::nullopt;
    return *body;
}

QStringList TestControls::bearerDigests(const QByteArray& method, const QString& path) const {
    return m_bearerDigests.value(path).value(method.toUpper());
}

void TestControls::addHold(const QByteArray& method, const QString& path) {
    m_holds.push_back({method.toUpper(), path, {}});
}

bool TestControls::hold(const HttpRequest& request, const std::function<void()>& delivery) {
    for (Held& held : m_holds) {
        // A hold that already has a delivery is passed over, so each hold parks one response. Two
        // holds for the same path take the first two matching responses, in order.
        if (!held.delivery && held.method == request.method && held.path == request.path) {
            held.delivery = delivery;
            qCInfo(lcTestControls).noquote() << "holding the response to" << request.method << request.path;
            return true;
        }
    }
    return false;
}

int TestControls::release(const QByteArray& method, const QString& path) {
    const QByteArray upper = method.toUpper();
    std::vector<std::function<void()>> deliveries;
    // erase() hands back the next element, so the iterator moves on by itself only for entries
    // that stay.
    for (auto it = m_holds.begin(); it != m_holds.end();) {
        if (it->method != upper || it->path != path) {
            ++it;
            continue;
        }
        if (it->delivery)
            deliveries.push_back(std::move(it->delivery));
        it = m_holds.erase(it);
    }
    // Taken out first: a delivery may let the event loop run into the controls again.
    for (const std::function<void()>& delivery : deliveries)
        delivery();
    return int(deliveries.size());
}

// Holds still waiting for a request have no delivery and are not counted.
int TestControls::heldCount(const QByteArray& method, const QString& path) const {
    const QByteArray upper = method.toUpper();
    return int(std::count_if(m_holds.begin(), m_holds.end(), [&](const Held& held) {
        return held.delivery && held.method == upper && held.path == path;
    }));
}
