#pragma once

#include "core/result.h"
#include "transfers/network_reply.h"

#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

namespace zephrin {

// What a transfer's HTTP client may relax. The build decides the default.
struct TransferClientPolicy {
    // Accept a certificate that fails verification from an https local host (a development
    // service with a self-signed certificate). Never for any other host.
    bool trustLocalHostCertificates = false;

    static TransferClientPolicy fromBuild();
};

// localhost, 127.0.0.1, ::1, host.docker.internal, host.containers.internal: as QUrl::host()
// gives them (lower case, IPv6 without brackets).
bool isLocalTransferHost(const QString& host);

// A fresh client for one transfer to `url`: system proxies, redirects followed unless they
// downgrade https to http, no time-out, certificates verified (see the policy).
Result<LaterDeleted<QNetworkAccessManager>, QString>
buildLocalAwareHttpClient(const QUrl& url, const TransferClientPolicy& policy);

} // namespace zephrin
