#pragma once

#include <QJsonObject>
#include <QString>
#include <functional>

class Announcer;
class CommunityRepository;
struct ChannelRow;

// Announces message events of one channel.
//
// They go to the channel's group (clients showing the channel) and to the server's group
// (clients with the server open, whose unread counts of other channels must rise), but only to
// users who may view the channel at that moment: joining the server group says nothing about a
// hidden channel, and a channel group joined before a rule changed must not leak either. The hub
// sends each connection one copy however many of the groups it is in. User groups are left out
// on purpose: a client that has not opened the server does not follow its channels.
class ChannelEvents {
public:
    // Made per viewer, since reactedByCurrentUser differs from one to the next.
    using PayloadFor = std::function<QJsonObject(const QString& viewerId)>;

    ChannelEvents(Announcer& announcer, const CommunityRepository& community);

    void announce(const QString& event, const ChannelRow& channel, const PayloadFor& payloadFor);

private:
    Announcer& m_announcer;
    const CommunityRepository& m_community;
};
