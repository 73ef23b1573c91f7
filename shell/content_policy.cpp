/*
 * Applies one rule about which URLs may be loaded at two points: where QML resolves a URL and
 * where a network request is created. The interceptor handles URL strings first and lets http and
 * https pass to the network manager, which answers a refused one with a failing reply and checks
 * each redirect as well. Each of these objects holds its own copy of the policy, so they share no
 * changing state.
 */
#include "content_policy.h"

#include "core/logging.h"

#include <QLibraryInfo>
#include <QNetworkReply>
#include <QTimer>

namespace zephrin {

namespace {
bool isLoopbackHost(const QString& host) {
    return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1");
}

// A reply that fails at once, so a refused image or sound reports an error instead of hanging.
class RefusedReply : public QNetworkReply {
public:
    RefusedReply(const QNetworkRequest& request, QNetworkAccessManager::Operation op, QObject* parent)
        : QNetworkReply(parent) {
        setRequest(request);
        setUrl(request.url());
        setOperation(op);
        open(QIODevice::ReadOnly);
        setError(ContentAccessDenied, QStringLiteral("Refused by the content policy"));
        // The signals wait for the next event loop pass, because the caller can connect to the
        // reply only after createRequest has returned it. With this as context, nothing fires if
        // the reply is deleted first.
        QTimer::singleShot(0, this, [this] {
            emit errorOccurred(ContentAccessDenied);
            setFinished(true);
            emit finished();
        });
    }
    void abort() override {}

protected:
    // There is never a body, so every read reports that no data is available.
    qint64 readData(char*, qint64) override { return -1; }
};
} // namespace

ContentPolicy ContentPolicy::fromBuild() {
#ifdef ZEPHRIN_DEVELOPMENT_BUILD
    constexpr bool development = true;
#else
    constexpr bool development = false;
#endif
    return ContentPolicy(QUrl(QStringLiteral(ZEPHRIN_WEB_ORIGIN)).host(), development);
}

bool ContentPolicy::allows(const QUrl& url) const {
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("qrc") || scheme == QLatin1String("data"))
        return true;
    const QString host = url.host().toLower();
    if (m_development && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
        isLoopbackHost(host))
        return true;
    // An empty web domain allows no https host here, which leaves only the schemes and loopback
    // hosts accepted above.
    if (scheme != QLatin1String("https") || m_webDomain.isEmpty() || host.isEmpty())
        return false;
    // The leading dot keeps the match on a label boundary: for site.test, media.site.test passes
    // and othersite.test does not.
    return host == m_webDomain || host.endsWith(u'.' + m_webDomain);
}

QNetworkReply* PolicyNetworkAccessManager::createRequest(Operation op, const QNetworkRequest& request,
                                                         QIODevice* data) {
    if (!m_policy.allows(request.url())) {
        qCWarning(lcShell) << "content policy refused" << request.url().toDisplayString(QUrl::RemoveQuery);
        return new RefusedReply(request, op, this);
    }
    // Every redirect target passes the same policy before it is followed.
    QNetworkRequest checked(request);
    // Under this policy Qt holds each redirect until redirectAllowed is emitted, which gives the
    // handler below its chance to refuse.
    checked.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply* reply = QNetworkAccessManager::createRequest(op, checked, data);
    connect(reply, &QNetworkReply::redirected, reply, [policy = m_policy, reply](const QUrl& location) {
        // A redirect may name a relative location, so it is resolved against the current URL to
        // give the policy a full scheme and host.
        const QUrl target = reply->url().resolved(location);
        if (policy.allows(target)) {
            emit reply->redirectAllowed();
            return;
        }
        qCWarning(lcShell) << "content policy refused a redirect to"
                           << target.toDisplayString(QUrl::RemoveQuery);
        reply->abort();
    });
    return reply;
}

QNetworkAccessManager* PolicyNetworkAccessManagerFactory::create(QObject* parent) {
    return new PolicyNetworkAccessManager(m_policy, parent);
}

PolicyUrlInterceptor::PolicyUrlInterceptor(ContentPolicy policy)
    : m_policy(std::move(policy))
    , m_qtImportsPath(QLibraryInfo::path(QLibraryInfo::QmlImportsPath)) {}

QUrl PolicyUrlInterceptor::intercept(const QUrl& url, DataType type) {
    // Code and module files come from the application and Qt; the policy is about content.
    if (type != UrlString)
        return url;
    if (m_policy.allows(url))
        return url;
    // Qt's own controls load their images from its import folder.
    if (url.isLocalFile() && url.toLocalFile().startsWith(m_qtImportsPath))
        return url;
    // Network URLs are judged by the network manager, which answers with a proper error.
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return url;
    if (url.isEmpty() || url.isRelative())
        return url;
    qCWarning(lcShell) << "content policy refused" << url.scheme() << "URL";
    // The replacement has a scheme that the policy does not accept, and the original URL is not
    // passed on.
    return QUrl(QStringLiteral("refused:"));
}

} // namespace zephrin
