#pragma once

#include "http/http_types.h"

#include <QByteArray>

class Router;
class VoiceDropouts;

// /api/_media/...: what the media server tells the service about its rooms. Only the media
// server may call them: it presents RoomTokenIssuer::mediaReportBearer as its bearer token.
//   POST /api/_media/participant-gone   {room, identity}: 202 {graceMs} when he now waits out
//                                       the grace, 204 when he is not in that room
//   POST /api/_media/participant-joined {room, identity}: 204; a pending drop is called off
class MediaReportRoutes {
public:
    MediaReportRoutes(QByteArray bearer, VoiceDropouts& dropouts);

    void registerRoutes(Router& router);

private:
    HttpResponse participantGone(const HttpRequest& request);
    HttpResponse participantJoined(const HttpRequest& request);

    QByteArray m_bearer;
    VoiceDropouts& m_dropouts;
};
