/*
 * Loads servers, channels and members from the API into the community store and keeps the
 * selection valid. startMainPage runs the sequence after sign-in, openServer and reloadServer
 * share loadServerSnapshot and then repair the selection, and loadMoreMembers pages through the
 * directory. Each flow takes a ticket before it first awaits; endFlows makes the tickets stale, so
 * an answer that arrives after sign-out is not written to the stores.
 */
#include "community/community_loader.h"

#include "account/auth_store.h"
#include "community/community_store.h"
#include "community/permissions.h"
#include "community/server_api.h"
#include "community/unread_store.h"
#include "core/logging.h"
#include "core/realtime.h"
#include "i18n/i18n.h"
#include "net/api_error.h"

#include <vector>

namespace zephrin {

using namespace Qt::StringLiterals;

CommunityLoader::CommunityLoader(Dependencies deps, QObject* parent)
    : QObject(parent)
    , m_deps(deps) {}

QCoro::Task<bool> CommunityLoader::loadServers() {
    const FlowEpoch::Ticket ticket = m_epoch.ticket();
    ApiOutcome<QList<ServerRecord>> servers = co_await m_deps.api.servers();
    // Checked before the error branch as well, because that branch also writes to the store.
    if (!ticket.current())
        co_return false;
    if (!servers) {
        qCWarning(lcNet) << "server list could not be loaded";
        // A failed load empties the list, so startMainPage then finds no server to open.
        m_deps.community.setServers({});
        co_return false;
    }
    m_deps.community.setServers(servers.value());
    co_return true;
}

// All or nothing: the store is written only when every request succeeded. Otherwise the old data
// stays and the caller gets the error.
QCoro::Task<ApiOutcome<QList<ChannelRecord>>> CommunityLoader::loadServerSnapshot(QString serverId) {
    const FlowEpoch::Ticket ticket = m_epoch.ticket();
    ServerApi& api = m_deps.api;
    // Tasks start at once, so the nine requests are in flight together; every one is awaited
    // before anything is written.
    auto serverTask = api.server(serverId);
    auto categoriesTask = api.categories(serverId);
    auto channelsTask = api.channels(serverId);
    auto membersTask = api.members(serverId);
    auto directoryTask = api.memberDirectory(serverId, QString());
    auto readStatesTask = api.readStates(serverId);
    auto rolesTask = api.roles(serverId);
    auto commandsTask = api.commands(serverId);
    auto voiceStateTask = api.voiceState(serverId);

    auto server = co_await std::move(serverTask);
    auto categories = co_await std::move(categoriesTask);
    auto channels = co_await std::move(channelsTask);
    auto members = co_await std::move(membersTask);
    auto directory = co_await std::move(directoryTask);
    auto readStates = co_await std::move(readStatesTask);
    auto roles = co_await std::move(rolesTask);
    auto commands = co_await std::move(commandsTask);
    auto voiceState = co_await std::move(voiceStateTask);

    // Reported as an ended session, a kind that the callers of the API elsewhere pass over without
    // a message.
    if (!ticket.current())
        co_return ApiError{ApiError::Kind::SessionEnded};
    // Successful results give null, so the loop returns the first error in this order: if channels
    // and roles both fail, the channels error is reported.
    for (const ApiError* error :
         {server ? nullptr : &server.error(), categories ? nullptr : &categories.error(),
          channels ? nullptr : &channels.error(), members ? nullptr : &members.error(),
          directory ? nullptr : &directory.error(), readStates ? nullptr : &readStates.error(),
          roles ? nullptr : &roles.error(), commands ? nullptr : &commands.error(),
          voiceState ? nullptr : &voiceState.error()}) {
        if (error)
            co_return *error;
    }

    CommunityStore& store = m_deps.community;
    store.updateServer(server.value());
    store.setCategories(serverId, categories.value());
    store.setChannels(serverId, channels.value());
    store.setMembers(serverId, members.value());
    store.setMemberDirectoryPage(serverId, directory.value());
    store.setRoles(serverId, roles.value());
    store.setCommands(serverId, commands.value());

    QStringList textChannels;
    QStringList voiceChannels;
    for (const ChannelRecord& channel : channels.value())
        (channel.isVoice() ? voiceChannels : textChannels).append(channel.id);
    // Runs after the channels are stored. Only text channels get read states, while voice channels
    // go out with their voice state in the signal that follows.
    m_deps.unread.setServerSnapshots(textChannels, readStates.value());
    emit voiceRostersLoaded(voiceChannels, voiceState.value());
    co_return channels.value();
}

// Moves the selection off channels that the new snapshot no longer has. A server that is not the
// active one is left alone, so a background reload cannot change what the user is looking at.
void CommunityLoader::repairSelection(const QString& serverId, EmptySelection empty) {
    CommunityStore& store = m_deps.community;
    if (store.activeServerId() != serverId)
        return;
    QSet<QString> all;
    QSet<QString> text;
    for (const ChannelRecord& channel : store.channels(serverId)) {
        all.insert(channel.id);
        if (channel.isText())
            text.insert(channel.id);
    }
    const QString first = store.firstTextChannelId(serverId);
    // The text channel is tracked apart from the active one, which may be a voice channel, so each
    // is repaired by its own rule.
    if (!text.contains(store.activeTextChannelId()))
        store.setActiveTextChannel(first);
    const QString active = store.activeChannelId();
    // With nothing active, the first text channel is chosen only for FillWithFirstText. With
    // something active, it is replaced only if it is gone: an active voice channel that still
    // exists stays, while a deleted one gives way to the first text channel.
    if (active.isEmpty() ? empty == EmptySelection::FillWithFirstText : !all.contains(active))
        store.setActiveChannel(first);
}

QCoro::Task<bool> CommunityLoader::reloadServer(QString serverId) {
    const FlowEpoch::Ticket ticket = m_epoch.ticket();
    const auto channels = co_await loadServerSnapshot(serverId);
    if (!ticket.current() || !channels)
        co_return false;
    // Keep, because a reload must not open a channel when the user has none active.
    repairSelection(serverId, EmptySelection::Keep);
    co_return true;
}

QCoro::Task<bool> CommunityLoader::openServer(QString serverId) {
    const FlowEpoch::Ticket ticket = m_epoch.ticket();
    emit serverOpening(serverId);
    // Set before the snapshot is awaited, since repairSelection acts only on the active server. If
    // the user opens another server meanwhile, this snapshot is still stored but does not touch
    // the selection.
    m_deps.community.setActiveServer(serverId);
    m_deps.groups.joinServer(serverId);
    const auto channels = co_await loadServerSnapshot(serverId);
    // On failure the server stays active and its group joined; only the repair of the selection is
    // skipped.
    if (!ticket.current() || !channels)
        co_return false;
    repairSelection(serverId, EmptySelection::FillWithFirstText);
    co_return true;
}

QCoro::Task<> CommunityLoader::loadMoreMembers(QString serverId) {
    const FlowEpoch::Ticket ticket = m_epoch.ticket();
    const MemberDirectoryState state = m_deps.community.memberDirectoryState(serverId);
    // An empty cursor means there is no further page, and the loading flag keeps repeated
    // scrolling from requesting the same page twice.
    if (state.nextCursor.isEmpty() || state.loading)
        co_return;
    m_deps.community.setMemberDirectoryLoading(serverId, true);
    auto page = co_await m_deps.api.memberDirectory(serverId, state.nextCursor);
    if (!ticket.current())
        co_return;
    if (!page) {
        // Cleared on failure so that the next call can retry with the same cursor.
        m_deps.community.setMemberDirectoryLoading(serverId, false);
        const QString text =
            describeApiError(page.error(), m_deps.i18n, u"social.memberDirectoryLoadFailed"_s);
        // The description can be empty, and then no toast is shown.
        if (!text.isEmpty())
            emit errorToastRequested(text);
        co_return;
    }
    m_deps.community.appendMemberDirectoryPage(serverId, page.value());
}

// Each step waits for the one before: server list and companions, connection, voice resume, first
// server. The ticket is checked after each, so a sign-out stops the sequence at the next step.
QCoro::Task<> CommunityLoader::startMainPage() {
    const FlowEpoch::Ticket ticket = m_epoch.ticket();
    setMainPageStarting(true);
    // Started together with the server list; each guards its own store against a sign-out.
    std::vector<QCoro::Task<>> companions;
    for (const auto& load : m_mainPageCompanions)
        companions.push_back(load());
    co_await loadServers();
    // Awaited even if the ticket is already stale, so no companion is still running when this flow
    // returns.
    for (QCoro::Task<>& companion : companions)
        co_await std::move(companion);
    if (!ticket.current())
        co_return;
    co_await m_deps.connection.startSignalR();
    if (!ticket.current())
        co_return;
    // The resume hook is optional. If it reports true, the first server is not opened, so the
    // server choice is left to the resume.
    const bool resumed = m_voiceResume && co_await m_voiceResume();
    if (!ticket.current())
        co_return;
    // Read only now, after the awaits, so servers added or removed in the meantime are taken into
    // account.
    const QList<ServerRecord> servers = m_deps.community.servers();
    // The loading card stays until the first server's snapshot is in the stores.
    if (!resumed && !servers.isEmpty())
        co_await openServer(servers.first().id);
    if (!ticket.current())
        co_return;
    setMainPageStarting(false);
    // Comes after the loading state has ended, because these lists are fetched one by one and the
    // page need not wait for them.
    co_await loadInviterMemberLists();
}

void CommunityLoader::addMainPageCompanion(std::function<QCoro::Task<>()> load) {
    m_mainPageCompanions.append(std::move(load));
}

void CommunityLoader::setMainPageStarting(bool starting) {
    if (m_mainPageStarting == starting)
        return;
    m_mainPageStarting = starting;
    emit mainPageStartingChanged();
}

// A flow stopped by a stale ticket returns without clearing the starting flag, so it is cleared
// here.
void CommunityLoader::endFlows() {
    m_epoch.end();
    setMainPageStarting(false);
}

QCoro::Task<> CommunityLoader::loadInviterMemberLists() {
    const FlowEpoch::Ticket ticket = m_epoch.ticket();
    // A copy, so the loop and the reference to each server stay valid while the store changes
    // during the awaits.
    const QList<ServerRecord> servers = m_deps.community.servers();
    for (const ServerRecord& server : servers) {
        if (!ticket.current())
            co_return;
        // Skips servers whose members are already there, such as the one just opened, and those
        // where the user may not create invites.
        if (m_deps.community.hasMembers(server.id) ||
            !hasServerPermission(&server, permission::CreateInvites, m_deps.auth.userId()))
            continue;
        auto members = co_await m_deps.api.members(server.id);
        // The server may have been removed during the request, so it is looked up again before its
        // members are stored. A failed request is skipped and the loop goes on.
        if (ticket.current() && members && m_deps.community.server(server.id))
            m_deps.community.setMembers(server.id, members.value());
    }
}

void CommunityLoader::open(const QString& serverId) {
    openServer(serverId);
}

void CommunityLoader::loadMoreMembersOfActiveServer() {
    loadMoreMembers(m_deps.community.activeServerId());
}

} // namespace zephrin
