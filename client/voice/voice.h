#pragma once

#include "voice/network_return.h"
#include "voice/pending_voice_leaves.h"
#include "voice/room_client.h"
#include "voice/voice_api.h"
#include "voice/voice_participant_list_model.h"
#include "voice/voice_session.h"
#include "voice/voice_store.h"

#include <QCoroTask>
#include <QObject>

namespace zephrin {

class AuthStore;
class CommunityEvents;
class CommunityLoader;
class CommunityStore;
class HubEventTable;
class I18n;
class LocalStorage;
class SessionStorage;

// Voice rooms: who is in which room, and the user's own voice session with its undelivered
// leaves and the record that lets a reloaded page rejoin.
class Voice : public QObject {
    Q_OBJECT
    Q_PROPERTY(zephrin::VoiceStore* store READ store CONSTANT)
    // The session's live participant list.
    Q_PROPERTY(zephrin::VoiceParticipantListModel* participants READ participants CONSTANT)
    // Whether this build can enter media rooms; without it the join controls stay disabled.
    Q_PROPERTY(bool available READ available CONSTANT)

public:
    struct Dependencies {
        ApiClient& api;
        CommunityStore& community;
        CommunityLoader& communityLoader;
        CommunityEvents& communityEvents;
        HubEventTable& events;
        const AuthStore& auth;
        const I18n& i18n;
        LocalStorage& localStorage;
        SessionStorage& sessionStorage;
        // Empty when the build has no media client: nothing joins then.
        RoomClientFactory roomFactory;
        // The delay before a flush of undelivered leaves; a QTimer when unset.
        PendingVoiceLeaves::Schedule leaveFlushSchedule = {};
    };

    // Where a resumed session takes the page.
    struct ResumeTargets {
        // Opens a server as the user would, once the server list is loaded.
        std::function<QCoro::Task<bool>(QString serverId)> openServer;
        // Selects a channel as a click would, which joins a voice channel.
        std::function<void(const QString& channelId)> selectChannel;
        // Shows a listed conversation in the social space; false when it is not listed.
        std::function<bool(const QString& conversationId)> openConversation;
    };

    explicit Voice(Dependencies deps, QObject* parent = nullptr);
    ~Voice() override;

    VoiceStore* store() const { return m_store; }
    VoiceParticipantListModel* participants() const { return m_participants; }
    VoiceSession* session() const { return m_session; }
    PendingVoiceLeaves* pendingLeaves() const { return m_pendingLeaves; }
    NetworkReturn* network() const { return m_network; }
    bool available() const { return bool(m_deps.roomFactory); }

    // For the views, which do not await.
    Q_INVOKABLE void joinChannel(const QString& channelId);
    Q_INVOKABLE void joinConversation(const QString& conversationId);
    Q_INVOKABLE void leave();

    // The page's start: rejoins the room of the stored record. True when it took the page
    // somewhere (the caller then opens no first server).
    QCoro::Task<bool> resumeInterruptedSession(ResumeTargets targets);

    // Sign-out's first step: the room is left while the hub and the tokens are still there.
    QCoro::Task<> leaveForSignOut();
    void reset() { m_store->resetAll(); }

signals:
    // Translated; `kind` is "info" or "error".
    void toastRequested(const QString& kind, const QString& message);

private:
    void registerEventHandlers(HubEventTable& events);
    void onVoiceState(const QJsonObject& payload, bool conversation);
    QCoro::Task<> onMoveRequested(QString fromChannelId, QString toChannelId);
    void onPing(const QJsonObject& payload);
    void onServerRemoving(const QString& serverId);
    QCoro::Task<bool> resumeChannel(QString serverId, QString channelId, ResumeTargets targets);

    // The server whose channel list holds the channel, first in the server list order.
    QString channelServer(const QString& channelId) const;
    bool isServerMuted(const QString& serverId) const;
    VoiceLocalUser localUser() const;
    VoiceSessionHooks sessionHooks();

    Dependencies m_deps;
    VoiceStore* m_store;
    VoiceParticipantListModel* m_participants;
    VoiceApi m_api;
    NetworkReturn* m_network;
    PendingVoiceLeaves* m_pendingLeaves;
    VoiceSession* m_session;
};

} // namespace zephrin
