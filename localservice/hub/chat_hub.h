#pragma once

#include "events/announcer.h"
#include "hub/hub_peer.h"

#include <QHash>
#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <functional>

class HubGroupAccess;

// The chat hub: its connections, their groups and the methods clients invoke. Route handlers
// reach connected clients through the Announcer interface.
class ChatHub final : public QObject, public Announcer {
    Q_OBJECT

public:
    struct GroupLogEntry {
        QString connectionId;
        QString action; // "join", "leave" or "refused"
        QString group;
    };

    ChatHub(const HubGroupAccess& access, HubTimings timings, QObject* parent = nullptr);
    ~ChatHub() override;

    // A negotiated connection waiting for its transport.
    HubPeer* createPeer(const HubIdentity& identity);
    HubPeer* peerByToken(const QString& connectionToken) const;

    void announce(const QString& event, const QStringList& groups, const QJsonObject& payload) override;
    void announceEach(const QString& event, const QStringList& groups,
                      const PayloadForUser& payloadFor) override;

    // --- for the test controls ---
    // Breaks every connection of the user at once, or right after their `afterJoins`-th next join.
    int dropUser(const QString& userId);
    void dropUserAfterJoins(const QString& userId, int afterJoins);
    QList<GroupLogEntry> groupLog(const QString& userId) const { return m_groupLog.value(userId); }
    int openConnectionCount(const QString& userId) const;
    // Sends one invocation with exactly these arguments to the user's connections, however odd.
    void sendRaw(const QString& userId, const QString& event, const QJsonArray& arguments);

private:
    void onHandshake(HubPeer* peer);
    void onInvocation(HubPeer* peer, const QString& invocationId, const QString& target,
                      const QJsonArray& arguments);
    void onClosed(HubPeer* peer);

    // Answers the invocation; an empty error means success.
    void complete(HubPeer* peer, const QString& invocationId, const QString& error = {});
    QString join(HubPeer* peer, const QString& group, bool allowed);
    void leave(HubPeer* peer, const QString& group);
    void typing(HubPeer* peer, const QString& event, const QString& scopeField, const QString& scopeId,
                const QString& group);
    void sendToGroups(const QStringList& groups, const QByteArray& frame, const HubPeer* except = nullptr);
    // Every connection in any of the groups, once.
    QSet<HubPeer*> membersOf(const QStringList& groups) const;

    const HubGroupAccess& m_access;
    HubTimings m_timings;
    QHash<QString, QPointer<HubPeer>> m_peers; // by connection token
    QHash<QString, QSet<HubPeer*>> m_groups;
    QHash<QString, QList<GroupLogEntry>> m_groupLog; // by user id
    QHash<QString, int> m_dropAfterJoins;            // by user id
};
