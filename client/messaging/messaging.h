#pragma once

#include "messaging/channel_message_store.h"
#include "messaging/channel_timeline.h"
#include "messaging/message_api.h"
#include "messaging/message_list_model.h"

#include <QObject>

namespace zephrin {

class ApiClient;
class AuthStore;
class Community;
class ConnectionStore;
class HubEventTable;
class I18n;
class RealtimeGroups;

// Messages of text channels: their store, the open channel's timeline and the hub events that
// bring messages in live.
class Messaging : public QObject {
    Q_OBJECT
    Q_PROPERTY(zephrin::ChannelMessageStore* channelMessages READ channelMessages CONSTANT)
    Q_PROPERTY(zephrin::ChannelTimeline* timeline READ timeline CONSTANT)

public:
    struct Dependencies {
        ApiClient& api;
        RealtimeGroups& groups;
        const ConnectionStore& connection;
        HubEventTable& events;
        Community& community;
        const AuthStore& auth;
        const I18n& i18n;
        ChannelTimeline::Schedule schedule = {};
    };

    explicit Messaging(Dependencies deps, QObject* parent = nullptr);

    MessageApi& api() { return m_api; }
    ChannelMessageStore* channelMessages() const { return m_channelMessages; }
    ChannelTimeline* timeline() const { return m_timeline; }
    MessageListModel* timelineModel() const { return m_timelineModel; }

    // Sign-out, first step: loads and acknowledgements still awaiting answers drop them.
    void endFlows() { m_timeline->endFlows(); }
    // Sign-out: every list, reply target and jump goes.
    void reset();

private:
    void registerEventHandlers(HubEventTable& events);
    void onNewMessage(const QJsonObject& payload);

    const AuthStore& m_auth;
    Community& m_community;
    MessageApi m_api;
    ChannelMessageStore* m_channelMessages;
    MessageListModel* m_timelineModel;
    ChannelTimeline* m_timeline;
};

} // namespace zephrin
