#pragma once

#include "core/result.h"
#include "hub/hub_error.h"

#include <QCoroTask>
#include <QStringList>
#include <QUrl>

namespace zephrin {

class HttpTransport;

struct NegotiateResponse {
    QString connectionId;
    QString connectionToken; // identifies the connection on the transport; not a credential of the user
    QStringList transports;  // "WebSockets", "LongPolling", ...
};

// Reads a negotiate answer (version 1).
Result<NegotiateResponse, HubError> parseNegotiateResponse(const QByteArray& body);

// POST <hub>/negotiate?negotiateVersion=1 with the bearer token.
QCoro::Task<Result<NegotiateResponse, HubError>> negotiate(HttpTransport& http, QUrl hubUrl,
                                                           QString accessToken);

// The transport URL of a negotiated connection: the hub URL with id=<connectionToken>.
QUrl connectionUrl(const QUrl& hubUrl, const QString& connectionToken);

} // namespace zephrin
