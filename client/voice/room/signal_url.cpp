/*
 * Builds and checks the URLs for reaching the room server. signalUrl() validates the configured
 * address and adds path and query; signalValidateUrl() derives the HTTP probe from its result, and
 * signalUrlForLog() strips either for logging. Errors come back as text in the Result.
 */
#include "voice/room/signal_url.h"

#include <QUrlQuery>

namespace zephrin {

using namespace Qt::StringLiterals;

namespace {

// Trailing slashes are dropped first: an empty base or "/" gives "/rtc", and "/a//" gives
// "/a/rtc".
QString joinedPath(const QString& base, const QString& tail) {
    QString path = base;
    while (path.endsWith(u'/'))
        path.chop(1);
    return path + tail;
}

} // namespace

// An exact comparison: other 127.x addresses do not count.
bool isLoopbackHost(const QString& host) {
    return host == "localhost"_L1 || host == "127.0.0.1"_L1 || host == "::1"_L1;
}

Result<QUrl, QString> signalUrl(const QUrl& serverUrl, const SignalConnectParams& params,
                                bool allowPlainLoopback) {
    if (!serverUrl.isValid() || serverUrl.host().isEmpty())
        return u"the room server's address is not a URL"_s;
    const QString scheme = serverUrl.scheme().toLower();
    if (scheme == "ws"_L1) {
        if (!allowPlainLoopback || !isLoopbackHost(serverUrl.host()))
            return u"the room server must be reached over wss"_s;
    } else if (scheme != "wss"_L1) {
        return u"the room server's address is not a WebSocket URL"_s;
    }
    if (params.token.isEmpty())
        return u"no room token"_s;

    QUrl url = serverUrl;
    url.setPath(joinedPath(serverUrl.path(), u"/rtc"_s));
    url.setFragment({});
    QUrlQuery query;
    // Encoded beforehand because QUrlQuery leaves a plus sign as it is, and a server may read that
    // as a space.
    query.addQueryItem(u"access_token"_s, QString::fromLatin1(QUrl::toPercentEncoding(params.token)));
    query.addQueryItem(u"auto_subscribe"_s, params.autoSubscribe ? u"1"_s : u"0"_s);
    query.addQueryItem(u"sdk"_s, u"cpp"_s);
    query.addQueryItem(u"version"_s, QStringLiteral(ZEPHRIN_VERSION));
    query.addQueryItem(u"protocol"_s, QString::number(kSignalProtocolVersion));
    if (params.adaptiveStream)
        query.addQueryItem(u"adaptive_stream"_s, u"1"_s);
    if (!params.resumeParticipantSid.isEmpty()) {
        query.addQueryItem(u"reconnect"_s, u"1"_s);
        query.addQueryItem(u"sid"_s,
                           QString::fromLatin1(QUrl::toPercentEncoding(params.resumeParticipantSid)));
    }
    // Replaces any query the configured address had.
    url.setQuery(query);
    return url;
}

// The query is kept, token included, so this URL must not be logged whole either.
QUrl signalValidateUrl(const QUrl& signalUrl) {
    QUrl url = signalUrl;
    url.setPath(joinedPath(signalUrl.path(), u"/validate"_s));
    const QString scheme = url.scheme().toLower();
    url.setScheme(scheme == "wss"_L1 ? u"https"_s : u"http"_s);
    return url;
}

QString signalUrlForLog(const QUrl& url) {
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

} // namespace zephrin
