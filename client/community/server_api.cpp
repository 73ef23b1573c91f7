/*
 * Turns a server id into a request path, sends it as a GET through the shared client and converts
 * the JSON answer into records. List endpoints go through records(), which builds on array(); the
 * single server and the member directory await the client themselves. An error from the client is
 * handed back unchanged at each level.
 */
#include "community/server_api.h"

#include "net/api_path.h"

#include <QUrlQuery>

namespace zephrin {

using namespace Qt::StringLiterals;

namespace {

QString serverPath(const QString& serverId, QStringView rest = {}) {
    // Id "s1" with rest "/roles" gives "/servers/s1/roles"; only the id goes through pathSegment,
    // so rest must arrive ready for the URL.
    return u"/servers/"_s + pathSegment(serverId) + rest.toString();
}

} // namespace

QCoro::Task<ApiOutcome<QJsonArray>> ServerApi::array(QString path) {
    ApiResult result = co_await m_api.get(std::move(path));
    if (!result)
        co_return result.error();
    // A body of another shape reads as an empty list rather than failing the whole load.
    co_return result.value().toArray();
}

template <typename Record> QCoro::Task<ApiOutcome<QList<Record>>> ServerApi::records(QString path) {
    ApiOutcome<QJsonArray> result = co_await array(std::move(path));
    if (!result)
        co_return result.error();
    // The list can be shorter than the body: [{"id":"a"}, {"id":""}, 7] yields one record.
    co_return parseRecords<Record>(result.value());
}

QCoro::Task<ApiOutcome<QList<ServerRecord>>> ServerApi::servers() {
    return records<ServerRecord>(u"/servers"_s);
}

QCoro::Task<ApiOutcome<ServerRecord>> ServerApi::server(QString serverId) {
    ApiResult result = co_await m_api.get(serverPath(serverId));
    if (!result)
        co_return result.error();
    // A body that is not an object still counts as success and is parsed as an empty object.
    co_return ServerRecord::fromJson(result.value().toObject());
}

QCoro::Task<ApiOutcome<QList<CategoryRecord>>> ServerApi::categories(QString serverId) {
    return records<CategoryRecord>(serverPath(serverId, u"/channels/categories"));
}

QCoro::Task<ApiOutcome<QList<ChannelRecord>>> ServerApi::channels(QString serverId) {
    return records<ChannelRecord>(serverPath(serverId, u"/channels"));
}

QCoro::Task<ApiOutcome<QList<MemberRecord>>> ServerApi::members(QString serverId) {
    return records<MemberRecord>(serverPath(serverId, u"/members"));
}

QCoro::Task<ApiOutcome<MemberDirectoryPage>> ServerApi::memberDirectory(QString serverId, QString cursor) {
    QUrlQuery query;
    query.addQueryItem(u"limit"_s, QString::number(kDirectoryPageSize));
    // Encoded beforehand because QUrlQuery leaves a literal "+" alone, which many servers read as
    // a space; "a+b" travels as "a%2Bb".
    if (!cursor.isEmpty())
        query.addQueryItem(u"cursor"_s, QString::fromUtf8(QUrl::toPercentEncoding(cursor)));
    ApiResult result =
        co_await m_api.get(serverPath(serverId, u"/members/directory?") + query.toString(QUrl::FullyEncoded));
    if (!result)
        co_return result.error();
    co_return MemberDirectoryPage::fromJson(result.value().toObject());
}

QCoro::Task<ApiOutcome<QList<RoleRecord>>> ServerApi::roles(QString serverId) {
    return records<RoleRecord>(serverPath(serverId, u"/roles"));
}

QCoro::Task<ApiOutcome<QList<CommandRecord>>> ServerApi::commands(QString serverId) {
    return records<CommandRecord>(serverPath(serverId, u"/commands"));
}

QCoro::Task<ApiOutcome<QJsonArray>> ServerApi::readStates(QString serverId) {
    // Elements stay raw JSON, without the filtering that parseRecords does.
    return array(serverPath(serverId, u"/read-states"));
}

QCoro::Task<ApiOutcome<QJsonArray>> ServerApi::voiceState(QString serverId) {
    return array(serverPath(serverId, u"/voice-state"));
}

} // namespace zephrin
