#include "testcontrols/test_controls.h"

#include "core/logging.h"

#include <QCryptographicHash>
#include <QJsonDocument>

void TestControls::addFailure(Failure failure) {
    failure.method = failure.method.toUpper();
    m_failures.push_back(std::move(failure));
}

std::optional<HttpResponse> TestControls::intercept(const HttpRequest& request) {
    ++m_counts[request.path][request.method];
    m_lastBodies[request.path][request.method] = request.body;
    const QByteArray authorization = request.header("Authorization");
    const QByteArray bearer = authorization.startsWith("Bearer ") ? authorization.mid(7) : QByteArray();
    m_bearerDigests[request.path][request.method].append(
        bearer.isEmpty()
            ? QString()
            : QString::fromLatin1(QCryptographicHash::hash(bearer, QCryptographicHash::Sha256).toHex()));

    for (auto it = m_failures.begin(); it != m_failures.end(); ++it) {
        if (it->path != request.path || (!it->method.isEmpty() && it->method != request.method))
            continue;
        HttpResponse response{it->status, QJsonDocument(it->body).toJson(QJsonDocument::Compact),
                              "application/json"};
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
