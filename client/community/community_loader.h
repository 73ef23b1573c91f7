#pragma once

#include "community/community_records.h"
#include "core/flow_epoch.h"
#include "net/api_client.h"

#include <QObject>

namespace zephrin {

class AuthStore;
class CommunityStore;
class I18n;
class RealtimeConnection;
class RealtimeGroups;
class ServerApi;
class UnreadStore;

// Fills the community stores from the service: the server list, one server's snapshot, the
// member directory's further pages.
class CommunityLoader : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool mainPageStarting READ mainPageStarting NOTIFY mainPageStartingChanged)

public:
    struct Dependencies {
        ServerApi& api;
        CommunityStore& community;
        UnreadStore& unread;
        RealtimeGroups& groups;
        RealtimeConnection& connection;
        const I18n& i18n;
        const AuthStore& auth;
    };

    explicit CommunityLoader(Dependencies deps, QObject* parent = nullptr);

    // GET /servers into the store; a failure leaves an empty list.
    QCoro::Task<bool> loadServers();
    // Nine requests at once; written to the stores only when all of them answered.
    QCoro::Task<ApiOutcome<QList<ChannelRecord>>> loadServerSnapshot(QString serverId);
    // A snapshot, then the selection repaired if the server is the active one.
    QCoro::Task<bool> reloadServer(QString serverId);
    // Makes the server active, joins its group and loads it.
    QCoro::Task<bool> openServer(QString serverId);
    // The next directory page, when there is one and none is loading.
    QCoro::Task<> loadMoreMembers(QString serverId);

    // The main page's start: the server list, the hub, then the first server; meanwhile the
    // page shows its loading card. Members of servers where the user may invite are fetched
    // in the background afterwards.
    QCoro::Task<> startMainPage();
    bool mainPageStarting() const { return m_mainPageStarting; }
    // Loaded alongside the server list at the main page's start, by the features that own
    // them (the notification centre); the start waits for them with the list.
    void addMainPageCompanion(std::function<QCoro::Task<>()> load);
    // Offered the start once the hub is up: rejoins an interrupted voice session, and answers
    // whether that opened a server (then the first server is not opened).
    void setVoiceResume(std::function<QCoro::Task<bool>()> resume) { m_voiceResume = std::move(resume); }

    // For the views, which do not await.
    Q_INVOKABLE void start() { startMainPage(); }
    Q_INVOKABLE void open(const QString& serverId);
    Q_INVOKABLE void loadMoreMembersOfActiveServer();

    // Sign-out: every flow still awaiting an answer drops it instead of writing the stores.
    void endFlows();

signals:
    void mainPageStartingChanged();
    // A server is being opened: the frame shows the server workspace.
    void serverOpening(const QString& serverId);
    // Part of a snapshot, written with the rest of it: the rosters of the server's voice
    // channels as the service answered them ([{channelId, participants}]).
    void voiceRostersLoaded(const QStringList& voiceChannelIds, const QJsonArray& voiceState);
    // A failure the user should see, as text.
    void errorToastRequested(const QString& text);

private:
    QCoro::Task<> loadInviterMemberLists();
    void setMainPageStarting(bool starting);

    enum class EmptySelection { Keep, FillWithFirstText };
    void repairSelection(const QString& serverId, EmptySelection empty);

    Dependencies m_deps;
    QList<std::function<QCoro::Task<>()>> m_mainPageCompanions;
    std::function<QCoro::Task<bool>()> m_voiceResume;
    FlowEpoch m_epoch;
    bool m_mainPageStarting = false;
};

} // namespace zephrin
