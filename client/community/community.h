#pragma once

#include "community/community_events.h"
#include "community/community_loader.h"
#include "community/community_models.h"
#include "community/community_store.h"
#include "community/server_api.h"
#include "community/unread_store.h"

#include <QObject>

namespace zephrin {

class AuthStore;
class HubEventTable;
class I18n;
class RealtimeConnection;
class RealtimeGroups;

// Servers, channels, members and roles: the stores, their loader, the list models the views
// show and the hub events that change them.
class Community : public QObject {
    Q_OBJECT
    Q_PROPERTY(zephrin::CommunityStore* store READ store CONSTANT)
    Q_PROPERTY(zephrin::CommunityLoader* loader READ loader CONSTANT)
    Q_PROPERTY(zephrin::UnreadStore* unread READ unread CONSTANT)
    Q_PROPERTY(zephrin::ServerListModel* serverList READ serverList CONSTANT)
    Q_PROPERTY(zephrin::ChannelListModel* channelList READ channelList CONSTANT)
    Q_PROPERTY(zephrin::MemberListModel* memberList READ memberList CONSTANT)

public:
    struct Dependencies {
        ApiClient& api;
        RealtimeGroups& groups;
        RealtimeConnection& connection;
        HubEventTable& events;
        const I18n& i18n;
        const AuthStore& auth;
    };

    explicit Community(Dependencies deps, QObject* parent = nullptr);

    ServerApi& api() { return m_api; }
    CommunityStore* store() const { return m_store; }
    CommunityLoader* loader() const { return m_loader; }
    UnreadStore* unread() const { return m_unread; }
    ServerListModel* serverList() const { return m_serverList; }
    ChannelListModel* channelList() const { return m_channelList; }
    MemberListModel* memberList() const { return m_memberList; }
    CommunityEvents* events() const { return m_events; }

    // Sign-out, first step: loads still awaiting answers drop them.
    void endFlows() { m_loader->endFlows(); }
    // Sign-out: every server, selection and unread count goes.
    void reset();

private:
    ServerApi m_api;
    CommunityStore* m_store;
    UnreadStore* m_unread;
    CommunityLoader* m_loader;
    ServerListModel* m_serverList;
    ChannelListModel* m_channelList;
    MemberListModel* m_memberList;
    CommunityEvents* m_events;
};

} // namespace zephrin
