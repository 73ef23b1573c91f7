#pragma once

#include "messaging/attachment_access.h"
#include "messaging/channel_message_store.h"
#include "messaging/channel_timeline.h"
#include "messaging/composer.h"
#include "messaging/message_api.h"
#include "messaging/message_editing.h"
#include "messaging/message_list_model.h"
#include "net/upload_session.h"

#include <QObject>

namespace zephrin {

class ApiClient;
class AuthStore;
class Community;
class ConnectionStore;
class HubEventTable;
class I18n;
class LocalStorage;
class RealtimeGroups;
class Shell;

// Messages of text channels: their store, the open channel's timeline and the hub events that
// bring messages in live.
class Messaging : public QObject {
    Q_OBJECT
    Q_PROPERTY(zephrin::ChannelMessageStore* channelMessages READ channelMessages CONSTANT)
    Q_PROPERTY(zephrin::ChannelTimeline* timeline READ timeline CONSTANT)
    Q_PROPERTY(zephrin::Composer* composer READ composer CONSTANT)
    Q_PROPERTY(zephrin::AttachmentAccess* attachments READ attachments CONSTANT)
    Q_PROPERTY(zephrin::MessageEditing* editing READ editing CONSTANT)

public:
    struct Dependencies {
        ApiClient& api;
        RealtimeGroups& groups;
        const ConnectionStore& connection;
        HubEventTable& events;
        Community& community;
        const AuthStore& auth;
        const I18n& i18n;
        LocalStorage& storage;
        // The hub's typing signal for a channel.
        std::function<void(const QString& channelId)> sendTyping;
        // The native host posts uploads and saves files; none in tests that need neither.
        Shell* shell = nullptr;
        ChannelTimeline::Schedule schedule = {};
    };

    explicit Messaging(Dependencies deps, QObject* parent = nullptr);

    MessageApi& api() { return m_api; }
    ChannelMessageStore* channelMessages() const { return m_channelMessages; }
    ChannelTimeline* timeline() const { return m_timeline; }
    MessageListModel* timelineModel() const { return m_timelineModel; }
    Composer* composer() const { return m_composer; }
    AttachmentAccess* attachments() const { return m_attachments; }
    MessageEditing* editing() const { return m_editing; }

    // Sign-out, first step: loads and acknowledgements still awaiting answers drop them.
    void endFlows() {
        m_timeline->endFlows();
        m_attachments->reset();
        m_editing->reset();
    }
    // Sign-out: every list, reply target and jump goes; an explicit one also forgets the stored
    // drafts.
    void reset(bool explicitSignOut);

private:
    void registerEventHandlers(HubEventTable& events);
    void onNewMessage(const QJsonObject& payload);
    // The host's progress of an upload or a save, by the id the transfer was started with.
    void onShellEvent(const QString& name, const QJsonValue& payload);
    MentionEditor::Context mentionContext(const I18n& i18n) const;

    const AuthStore& m_auth;
    Community& m_community;
    MessageApi m_api;
    UploadSession m_uploads;
    ChannelMessageStore* m_channelMessages;
    MessageListModel* m_timelineModel;
    ChannelTimeline* m_timeline;
    Composer* m_composer;
    AttachmentAccess* m_attachments;
    MessageEditing* m_editing;
};

} // namespace zephrin
