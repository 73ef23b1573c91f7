/*
 * Turns hub events into changes of the community store. The constructor registers a handler per
 * event name; each reads the payload and either updates members in place, reloads the server
 * through the loader or removes it. Payloads without the id they need are ignored.
 */
#include "community/community_events.h"

#include "community/community_loader.h"
#include "community/community_store.h"
#include "core/realtime.h"
#include "hub/hub_event_table.h"

#include <QPointer>

namespace zephrin {

using namespace Qt::StringLiterals;
using hubPayload::optionalText;
using hubPayload::text;

CommunityEvents::CommunityEvents(Dependencies deps, HubEventTable& events, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps)) {
    // The handlers are stored in the event table, which may outlive this object, so each checks
    // the pointer before use.
    QPointer self(this);
    const auto handle = [&events, self](const QString& event, auto method) {
        events.on(event, [self, event, method](const QJsonArray& arguments) {
            if (self)
                (self->*method)(event, hubPayload::of(arguments));
        });
    };
    for (const QString& event :
         {u"ChannelLayoutChanged"_s, u"ServerRolesChanged"_s, u"ServerMembersChanged"_s, u"ServerUpdated"_s,
          u"ServerRemoved"_s, u"ServerBanStateChanged"_s})
        handle(event, &CommunityEvents::onServerSignal);
    for (const QString& event :
         {u"ServerMuteStateChanged"_s, u"ServerTextMuteStateChanged"_s, u"ServerTimeoutStateChanged"_s})
        handle(event, &CommunityEvents::onMemberState);
    // Both events carry the same two fields here and end in the same update, which names no
    // server, only the user.
    for (const QString& event : {u"PresenceChanged"_s, u"FriendPresenceChanged"_s}) {
        // The friends list takes its half of FriendPresenceChanged once it exists.
        events.on(event, [self](const QJsonArray& arguments) {
            const QJsonObject payload = hubPayload::of(arguments);
            const QString user = text(payload, "userId"_L1);
            if (self && !user.isEmpty())
                self->m_deps.community.updateMemberStatus(user, text(payload, "status"_L1));
        });
    }
    events.on(u"UserProfileUpdated"_s, [self](const QJsonArray& arguments) {
        if (self)
            self->onProfileUpdated(hubPayload::of(arguments));
    });
}

// Layout, role, member and server updates carry no data that is used here beyond the server's id.
// They fall through to a reload of the whole snapshot.
void CommunityEvents::onServerSignal(const QString& event, const QJsonObject& payload) {
    const QString serverId = text(payload, "serverId"_L1);
    if (serverId.isEmpty())
        return;
    if (event == u"ServerRemoved") {
        removeServerLocally(serverId);
        return;
    }
    if (event == u"ServerBanStateChanged") {
        // Only the user's own, active ban takes the server away.
        const QString me = m_deps.userId();
        // A ban of somebody else, a lifted ban or a payload without "isActive" leaves the server
        // in place. The check for an empty id keeps a missing "userId" from matching when nobody
        // is signed in.
        if (!me.isEmpty() && text(payload, "userId"_L1) == me && payload.value("isActive"_L1).toBool(false))
            removeServerLocally(serverId);
        return;
    }
    m_deps.loader.reloadServer(serverId);
}

// The two mute events are applied to the signed-in user without reading a user id from the
// payload. A timeout applies to the user the payload names.
void CommunityEvents::onMemberState(const QString& event, const QJsonObject& payload) {
    const QString serverId = text(payload, "serverId"_L1);
    if (serverId.isEmpty())
        return;
    const QString me = m_deps.userId();
    if (event == u"ServerMuteStateChanged") {
        // Without a signed-in user there is no member to update. A missing "isMuted" reads as
        // false, that is, not muted.
        if (!me.isEmpty())
            m_deps.community.updateMemberMute(serverId, me, payload.value("isMuted"_L1).toBool());
        // The voice session applies the server mute to the microphone once it exists.
    } else if (event == u"ServerTextMuteStateChanged") {
        if (!me.isEmpty())
            m_deps.community.updateMemberTextMute(serverId, me, payload.value("isTextMuted"_L1).toBool());
    } else {
        const QString user = text(payload, "userId"_L1);
        if (!user.isEmpty())
            m_deps.community.updateMemberTimeout(serverId, user, text(payload, "timedOutUntil"_L1));
    }
}

void CommunityEvents::onProfileUpdated(const QJsonObject& payload) {
    const QString user = text(payload, "userId"_L1);
    if (user.isEmpty())
        return;
    // Passed on without a server id, since a profile belongs to the user and not to one
    // membership.
    m_deps.community.updateMemberProfile(user, {optionalText(payload, "displayName"_L1),
                                                hubPayload::clearableText(payload, "avatarUrl"_L1),
                                                optionalText(payload, "username"_L1)});
}

// The order matters: listeners hear of the removal while the server is still in the store, the
// channel ids are read next, and the store drops the server last.
void CommunityEvents::removeServerLocally(const QString& serverId) {
    emit serverRemoving(serverId);
    CommunityStore& store = m_deps.community;
    QSet<QString> channels;
    for (const ChannelRecord& channel : store.channels(serverId))
        channels.insert(channel.id);
    // The active channel may belong to another server, and then its group must be kept. With
    // channels "a" and "b" here and "c" active, only the server's group is left.
    if (!store.activeChannelId().isEmpty() && channels.contains(store.activeChannelId()))
        m_deps.groups.leaveChannel(store.activeChannelId());
    m_deps.groups.leaveServer(serverId);
    store.removeServer(serverId);
}

} // namespace zephrin
