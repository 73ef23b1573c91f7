#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <functional>

namespace zephrin {

class AuthStore;
class CommunityLoader;
class CommunityStore;
class RealtimeGroups;
class VoiceStore;

// What the client does with each event the hub pushes: read the payload tolerantly and call
// the owning store's action. Events run one at a time in delivery order; the ones that reload
// a server do not wait for each other, so the last reload to finish wins.
class HubEvents : public QObject {
    Q_OBJECT

public:
    struct Dependencies {
        CommunityStore& community;
        CommunityLoader& loader;
        VoiceStore& voice;
        AuthStore& auth;
        RealtimeGroups& groups;
        // The sign-out that follows a revoked platform access.
        std::function<void()> signOut;
    };

    explicit HubEvents(Dependencies deps, QObject* parent = nullptr);

    // Every event name handled here; each connection subscribes all of them before it starts.
    static const QStringList& eventNames();
    // One event with the arguments of its invocation; the payload is the first argument.
    void handle(const QString& event, const QJsonArray& arguments);

    // The server is gone for the user (removed, or the user banned): leave its voice room and
    // hub groups, then drop it.
    void removeServerLocally(const QString& serverId);

private:
    void onServerSignal(const QString& event, const QJsonObject& payload);
    void onMemberState(const QString& event, const QJsonObject& payload);
    void onVoiceState(const QJsonObject& payload, bool conversation);
    void onProfileUpdated(const QJsonObject& payload);
    QString userId() const;

    Dependencies m_deps;
};

} // namespace zephrin
