#pragma once

#include "net/api_client.h"
#include "voice/pending_leave.h"

#include <QCoroTask>
#include <QObject>
#include <functional>

namespace zephrin {

class LocalStorage;
class NetworkReturn;

// The path of a voice leave: POST /channels/{id}/voice/leave or /conversations/{id}/voice/leave.
QString voiceLeavePath(const QString& scope, const QString& roomId);

// A leave the service answered needs no second try: a success, or a 4xx that says the leave
// can never work. A 401 is not one: it means the request did not speak for the leave's user.
bool leaveDelivered(const ApiResult& result);

// Voice leaves the service did not take, kept in local storage and sent again when there is a
// reason to think they would go through now: at start, after a leave, after queueing (with a
// 500 ms delay) and when the network returns. Each user's leaves go out with his own token
// only, so a leave never takes someone else out of a room.
class PendingVoiceLeaves : public QObject {
    Q_OBJECT

public:
    // Runs `task` after `ms` unless `context` is gone by then.
    using Schedule = std::function<void(int ms, QObject* context, std::function<void()> task)>;

    struct Dependencies {
        LocalStorage& storage;
        ApiClient& api;
        NetworkReturn& network;
        // The signed-in user's id; empty while signed out.
        std::function<QString()> signedInUserId;
        // Defaults to a single-shot QTimer.
        Schedule schedule = {};
    };

    static constexpr int flushDelayMs = 500;

    explicit PendingVoiceLeaves(Dependencies deps, QObject* parent = nullptr);

    // The first flush; from now on a returning network flushes too.
    void start();

    // Keeps the leave (one entry per room and user, moved to the end) and schedules a flush.
    // A leave without a user id is the signed-in user's.
    void queuePendingLeave(PendingLeave leave);
    // One 500 ms timer at most; nothing while offline.
    void schedulePendingLeaveFlush();
    // Sends the signed-in user's leaves, oldest first, until one is not delivered. One flush
    // at a time: a call during a flush makes it schedule another when it ends.
    QCoro::Task<> flushPendingLeaves();

    bool flushRunning() const { return m_flushRunning; }
    bool flushScheduled() const { return m_flushScheduled; }

signals:
    void flushFinished();

private:
    QCoro::Task<bool> sendFirstLeave(const QString& userId);

    Dependencies m_deps;
    bool m_started = false;
    bool m_flushScheduled = false;
    bool m_flushRunning = false;
    bool m_runAgain = false;
};

} // namespace zephrin
