#pragma once

#include "core/result.h"

#include <QString>
#include <QUrl>

namespace zephrin {

// What the signalling connection asks of the room server when it opens.
struct SignalConnectParams {
    QString token;
    bool autoSubscribe = true;
    bool adaptiveStream = false;
    // Set when an interrupted session is resumed: the server keeps the participant and his tracks.
    QString resumeParticipantSid;
};

// The version of the room signalling protocol this client speaks.
inline constexpr int kSignalProtocolVersion = 15;

// "localhost", "127.0.0.1" or "::1": a room server on this machine.
bool isLoopbackHost(const QString& host);

// The room server's signalling URL: its `/rtc` path with the token and the join parameters in the
// query. `wss:` always; `ws:` only to a loopback host, and only when `allowPlainLoopback` (the
// development builds). The result carries the token: never log it (see signalUrlForLog).
Result<QUrl, QString> signalUrl(const QUrl& serverUrl, const SignalConnectParams& params,
                                bool allowPlainLoopback);
// The path the SDKs probe after a refused connect, to learn why: `/rtc/validate` with the same
// query.
QUrl signalValidateUrl(const QUrl& signalUrl);

// Scheme, host, port and path only: what a log may show of a signalling URL.
QString signalUrlForLog(const QUrl& url);

} // namespace zephrin
