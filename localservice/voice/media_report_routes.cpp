/*
 * Takes the media server's reports that a participant left or came back and passes them to the
 * dropout tracker. Both handlers first run readReport(), which checks the bearer, then the body,
 * then the room and identity, and stops at the first failure with an error ready to send. What is
 * left for a handler is one call and the choice of status.
 */
#include "voice/media_report_routes.h"

#include "core/logging.h"
#include "core/outcome.h"
#include "http/json_body.h"
#include "http/router.h"
#include "voice/voice_dropouts.h"
#include "voice/voice_room.h"

#include <sodium.h>

namespace {
struct Report {
    VoiceRoom room;
    QString userId;
};

ApiError unknownReporter() {
    return ApiError{401,
                    QStringLiteral("media.reporter_unknown"),
                    QStringLiteral("Only the media server may report on its rooms."),
                    {}};
}

bool presentsBearer(const HttpRequest& request, const QByteArray& bearer) {
    // The outer trim also means a header with a scheme and no token loses its last space and fails
    // the prefix test below.
    const QByteArray authorization = request.header("Authorization").trimmed();
    constexpr QByteArrayView kScheme = "bearer ";
    // The scheme is matched in lower case, but the token is cut from the untouched header, since
    // its case matters.
    if (!authorization.toLower().startsWith(kScheme))
        return false;
    const QByteArray presented = authorization.mid(kScheme.size()).trimmed();
    // sodium_memcmp() reads the same number of bytes from both sides, so the lengths must be equal
    // before it runs. It compares in constant time, so timing does not tell how many leading bytes
    // were right.
    return presented.size() == bearer.size() &&
           sodium_memcmp(presented.constData(), bearer.constData(), size_t(bearer.size())) == 0;
}

Outcome<Report> readReport(const HttpRequest& request, const QByteArray& bearer) {
    // Checked before the body is parsed, so a caller without the bearer gets the same 401 whatever
    // it sent.
    if (!presentsBearer(request, bearer))
        return unknownReporter();
    const Outcome<QJsonObject> body = parseJsonObject(request);
    if (!body)
        return body.error();
    const auto room = optionalString(body.value(), "room");
    if (!room)
        return room.error();
    const auto identity = optionalString(body.value(), "identity");
    if (!identity)
        return identity.error();
    const std::optional<VoiceRoom> voiceRoom = VoiceRoom::fromMediaName(room.value().value_or(QString()));
    if (!voiceRoom)
        return errors::invalidRequest("room must be a room the service named.", "room");
    // An absent identity counts as empty and is refused here, which is what makes the dereference
    // in the return below valid.
    if (identity.value().value_or(QString()).isEmpty())
        return errors::invalidRequest("identity is required.", "identity");
    return Report{*voiceRoom, *identity.value()};
}
} // namespace

MediaReportRoutes::MediaReportRoutes(QByteArray bearer, VoiceDropouts& dropouts)
    : m_bearer(std::move(bearer))
    , m_dropouts(dropouts) {}

void MediaReportRoutes::registerRoutes(Router& router) {
    // The handlers capture this, so the object must stay alive as long as the router can call
    // them.
    router.add("POST", "/api/_media/participant-gone",
               [this](const HttpRequest& r) { return participantGone(r); });
    router.add("POST", "/api/_media/participant-joined",
               [this](const HttpRequest& r) { return participantJoined(r); });
}

HttpResponse MediaReportRoutes::participantGone(const HttpRequest& request) {
    const Outcome<Report> report = readReport(request, m_bearer);
    if (!report)
        return HttpResponse::error(report.error());
    // False means there is nothing to wait for, and the answer has no body; otherwise 202 tells
    // the media server how long the grace lasts.
    if (!m_dropouts.reportGone(report->userId, report->room))
        return HttpResponse::noContent();
    return HttpResponse::json(QJsonObject{{"graceMs", VoiceDropouts::kGraceMs}}, 202);
}

HttpResponse MediaReportRoutes::participantJoined(const HttpRequest& request) {
    const Outcome<Report> report = readReport(request, m_bearer);
    if (!report)
        return HttpResponse::error(report.error());
    // The room had to be valid for the report to get this far, but the drop is called off by user
    // id alone.
    m_dropouts.cameBack(report->userId);
    return HttpResponse::noContent();
}
