#pragma once

#include "core/flow_epoch.h"
#include "hub/connection_status.h"
#include "messaging/message_list_model.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <functional>

namespace zephrin {

class ChannelMessageStore;
class ConnectionStore;
class MessageApi;
class RealtimeGroups;
class UnreadStore;

// What the channel view does beyond drawing: it joins the open channel's hub group, loads its
// history (newest page, or the window around a jump target), pages back, keeps the unread state
// told where the user is and acknowledges what was read at the bottom. The view reports its
// geometry; everything it decides lives here, so it can be tested without a window.
class ChannelTimeline : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString channelId READ channelId WRITE setChannelId NOTIFY channelIdChanged)
    Q_PROPERTY(zephrin::MessageListModel* model READ model CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY stateChanged)
    Q_PROPERTY(bool reachesPresent READ reachesPresent NOTIFY stateChanged)
    Q_PROPERTY(bool windowInFront READ windowInFront WRITE setWindowInFront NOTIFY windowInFrontChanged)

public:
    // Runs `task` after `ms` unless `context` is gone first; tests drive time themselves.
    using Schedule = std::function<void(int ms, QObject* context, std::function<void()> task)>;

    struct Dependencies {
        MessageApi& api;
        ChannelMessageStore& store;
        UnreadStore& unread;
        RealtimeGroups& groups;
        const ConnectionStore& connection;
        MessageListModel& model;
        Schedule schedule = {};
    };

    // How long a jumped-to message stays highlighted.
    static constexpr int kHighlightMs = 2600;
    // Lists of channels off screen keep this many of their newest messages.
    static constexpr int kKeptOffScreen = 50;

    explicit ChannelTimeline(Dependencies deps, QObject* parent = nullptr);

    QString channelId() const { return m_channelId; }
    // The view shows this channel now (empty: no channel view).
    void setChannelId(const QString& channelId);
    MessageListModel* model() const { return &m_deps.model; }
    bool loading() const;
    bool hasMore() const;
    // False after a jump whose window ends before the newest message.
    bool reachesPresent() const { return m_reachesPresent; }
    bool windowInFront() const { return m_windowInFront; }
    void setWindowInFront(bool inFront);

    // Older history, when there is more and nothing is loading.
    Q_INVOKABLE void loadOlder();
    // The view's bottom state, after every scroll and every change of what it shows.
    Q_INVOKABLE void reportViewport(bool atBottom);
    // Leaves a jump window for the newest page.
    Q_INVOKABLE void jumpToPresent();

    // Sign-out: answers still on their way are dropped.
    void endFlows();

    // The awaited flows, for tests that hold their answers.
    QCoro::Task<> loadHistory(QString channelId);
    QCoro::Task<> loadOlderPage(QString channelId);

signals:
    void channelIdChanged();
    void stateChanged();
    void windowInFrontChanged();
    // The view scrolls the highlighted message to its centre.
    void highlightRequested(int row);

private:
    void servePendingJump();
    void serveHighlight();
    void maybeAcknowledge();
    QCoro::Task<> acknowledge(QString channelId, QString messageId);
    QCoro::Task<> refreshAfterReconnect(QString channelId);
    void onConnectionStatus();
    // The newest message the read position may move to: the list's last, or after a jump the
    // window's last (live messages past a gap are not read by reaching them).
    QString acknowledgeableId() const;

    Dependencies m_deps;
    FlowEpoch m_flows;
    QString m_channelId;
    bool m_atBottom = false;
    bool m_windowInFront = true;
    bool m_reachesPresent = true;
    QString m_windowEndId;
    QHash<QString, quint64> m_loadSerials; // per channel: the latest history load
    QString m_acknowledged;
    QString m_acknowledging;
    QString m_highlightServed;
    quint64 m_highlightGeneration = 0;
    ConnectionStatus m_lastStatus = ConnectionStatus::Disconnected;
    bool m_wasConnected = false;
};

} // namespace zephrin
