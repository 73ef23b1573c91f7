/*
 * Prepares a separate network manager for each transfer, with its own proxy lookup, redirect rule
 * and, if the policy allows it, tolerance for certificate errors on local hosts. That tolerance is
 * decided twice: once for the starting URL when the handler is connected, and again for the
 * reply's current URL when an error occurs.
 */
#include "transfers/transfer_client.h"

#include "core/logging.h"

#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QSslSocket>
#include <QStringList>

namespace zephrin {

using namespace Qt::StringLiterals;

namespace {

// Per client rather than process-wide: the environment's or desktop's proxy settings, read at
// each request.
class SystemProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        return systemProxyForQuery(query);
    }
};

bool isTrustedLocalUrl(const QUrl& url) {
    return url.scheme() == u"https" && isLocalTransferHost(url.host());
}

} // namespace

TransferClientPolicy TransferClientPolicy::fromBuild() {
#ifdef ZEPHRIN_TRANSFERS_TRUST_LOCAL_HOSTS
    // Takes effect only if the macro is defined while this source is compiled.
    return {.trustLocalHostCertificates = true};
#else
    return {};
#endif
}

bool isLocalTransferHost(const QString& host) {
    // Compared exactly, so "LOCALHOST" or "[::1]" would not match.
    static const QStringList localHosts{u"localhost"_s, u"127.0.0.1"_s, u"::1"_s, u"host.docker.internal"_s,
                                        u"host.containers.internal"_s};
    return localHosts.contains(host);
}

Result<LaterDeleted<QNetworkAccessManager>, QString>
buildLocalAwareHttpClient(const QUrl& url, const TransferClientPolicy& policy) {
    // Fails early with a message instead of letting the request run into a missing TLS backend;
    // plain http needs none and passes.
    if (url.scheme() == u"https" && !QSslSocket::supportsSsl()) {
        qCWarning(lcShell) << "no TLS backend for an https transfer";
        return u"Yükleme istemcisi hazırlanamadı."_s;
    }
    LaterDeleted<QNetworkAccessManager> client(new QNetworkAccessManager);
    // The manager takes ownership of the factory.
    client->setProxyFactory(new SystemProxyFactory);
    client->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    client->setTransferTimeout(0);
    // A transfer that starts at another host never gets the handler, so even a redirect to
    // localhost is verified as usual.
    if (policy.trustLocalHostCertificates && isTrustedLocalUrl(url)) {
        // Judged on the reply's current URL: a redirect away from the local host is verified.
        QObject::connect(client.get(), &QNetworkAccessManager::sslErrors, client.get(),
                         [](QNetworkReply* reply, const QList<QSslError>& errors) {
                             if (!isTrustedLocalUrl(reply->url()))
                                 return;
                             qCInfo(lcShell) << "accepting a local development certificate:" << errors;
                             // Has to be called while the signal is being handled; returning
                             // without it lets the handshake fail.
                             reply->ignoreSslErrors();
                         });
    }
    return client;
}

} // namespace zephrin
