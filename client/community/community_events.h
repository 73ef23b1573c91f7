#pragma once

#include <QJsonObject>
#include <QObject>
#include <functional>

namespace zephrin {

class CommunityLoader;
class CommunityStore;
class HubEventTable;
class RealtimeGroups;

// What the community does with the events the hub pushes: read each payload tolerantly and
// call the store's action. Events run one at a time in delivery order; the ones that reload a
// server do not wait for each other, so the last reload to finish wins.
class CommunityEvents : public QObject {
    Q_OBJECT

public:
    struct Dependencies {
        CommunityStore& community;
        CommunityLoader& loader;
        RealtimeGroups& groups;
        // The signed-in user's id, read when an event arrives.
        std::function<QString()> userId;
    };

    CommunityEvents(Dependencies deps, HubEventTable& events, QObject* parent = nullptr);

    // The server is gone for the user (removed, or the user banned): leave its hub groups,
    // then drop it.
    void removeServerLocally(const QString& serverId);

signals:
    // Before a server is dropped, so the voice session can leave a room in it first.
    void serverRemoving(const QString& serverId);

private:
    void onServerSignal(const QString& event, const QJsonObject& payload);
    void onMemberState(const QString& event, const QJsonObject& payload);
    void onProfileUpdated(const QJsonObject& payload);

    Dependencies m_deps;
};

} // namespace zephrin
