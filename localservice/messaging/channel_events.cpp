/*
 * Sends one event to a channel's group and its server's group, deciding user by user who may
 * receive it and with what payload.
 */
#include "messaging/channel_events.h"

#include "community/server_access.h"
#include "events/announcer.h"

ChannelEvents::ChannelEvents(Announcer& announcer, const CommunityRepository& community)
    : m_announcer(announcer)
    , m_community(community) {}

void ChannelEvents::announce(const QString& event, const ChannelRow& channel, const PayloadFor& payloadFor) {
    m_announcer.announceEach(event, {hubGroups::channel(channel.id), hubGroups::server(channel.serverId)},
                             [&](const QString& userId) -> std::optional<QJsonObject> {
                                 // Access is looked up anew for each user, and payloadFor runs
                                 // only once that check has passed. The lambda captures announce's
                                 // arguments by reference, so it is valid only during this call.
                                 const Outcome<ServerAccess> access =
                                     serverAccess(m_community, channel.serverId, userId);
                                 if (!access || !access->mayView(m_community, channel))
                                     return std::nullopt;
                                 return payloadFor(userId);
                             });
}
