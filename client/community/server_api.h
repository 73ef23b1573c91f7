/*
 * Declares one awaitable GET per community resource, each resolving to parsed records, raw JSON or
 * the client's error. Nothing is cached, so every call sends a new request. String parameters are
 * taken by value because a coroutine may resume after the caller's own strings are gone.
 */
#pragma once

#include "community/community_records.h"
#include "net/api_client.h"

#include <QJsonArray>

namespace zephrin {

// The server endpoints that load a community.
class ServerApi {
public:
    explicit ServerApi(ApiClient& api)
        : m_api(api) {}

    // Every directory page asks for this many members.
    static constexpr int kDirectoryPageSize = 120;

    QCoro::Task<ApiOutcome<QList<ServerRecord>>> servers();
    QCoro::Task<ApiOutcome<ServerRecord>> server(QString serverId);
    QCoro::Task<ApiOutcome<QList<CategoryRecord>>> categories(QString serverId);
    QCoro::Task<ApiOutcome<QList<ChannelRecord>>> channels(QString serverId);
    QCoro::Task<ApiOutcome<QList<MemberRecord>>> members(QString serverId);
    // `cursor` null for the first page.
    QCoro::Task<ApiOutcome<MemberDirectoryPage>> memberDirectory(QString serverId, QString cursor);
    QCoro::Task<ApiOutcome<QList<RoleRecord>>> roles(QString serverId);
    QCoro::Task<ApiOutcome<QList<CommandRecord>>> commands(QString serverId);
    QCoro::Task<ApiOutcome<QJsonArray>> readStates(QString serverId);
    QCoro::Task<ApiOutcome<QJsonArray>> voiceState(QString serverId);

private:
    QCoro::Task<ApiOutcome<QJsonArray>> array(QString path);
    // Defined in the .cpp, so it can only be instantiated there.
    template <typename Record> QCoro::Task<ApiOutcome<QList<Record>>> records(QString path);

    // Not owned: the client must outlive this object, and both must outlive unfinished tasks.
    ApiClient& m_api;
};

} // namespace zephrin
