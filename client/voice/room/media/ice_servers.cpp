#include "voice/room/media/ice_servers.h"

#include <QUrl>

namespace zephrin {

using namespace Qt::StringLiterals;

namespace {

// "turn:host:port?transport=udp" → "turn://user:password@host:port?transport=udp"; also accepts
// a URL that already has the "//".
QString withAuthority(const QString& scheme, QStringView rest, const IceServer& server, bool credentials) {
    if (rest.startsWith(u"//")) {
        rest = rest.mid(2);
    }
    QString userInfo;
    if (credentials && !server.username.isEmpty()) {
        userInfo = QString::fromUtf8(QUrl::toPercentEncoding(server.username)) + u':' +
                   QString::fromUtf8(QUrl::toPercentEncoding(server.credential)) + u'@';
    }
    return scheme + u"://"_s + userInfo + rest.toString();
}

} // namespace

WebrtcbinIceServers webrtcbinIceServers(const QList<IceServer>& servers) {
    WebrtcbinIceServers result;
    for (const IceServer& server : servers) {
        for (const QString& url : server.urls) {
            const qsizetype colon = url.indexOf(u':');
            const QString scheme = url.left(colon).toLower();
            const QStringView rest = QStringView(url).mid(colon + 1);
            if (colon <= 0 || rest.isEmpty()) {
                result.ignored << url;
            } else if (scheme == u"stun") {
                if (result.stunServer.isEmpty()) {
                    result.stunServer = withAuthority(u"stun"_s, rest, server, false);
                }
            } else if (scheme == u"turn" || scheme == u"turns") {
                result.turnServers << withAuthority(scheme, rest, server, true);
            } else {
                result.ignored << url;
            }
        }
    }
    return result;
}

} // namespace zephrin
