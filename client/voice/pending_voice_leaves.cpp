#include "voice/pending_voice_leaves.h"

#include "core/logging.h"
#include "net/api_path.h"
#include "state/local_storage.h"
#include "voice/network_return.h"
#include "voice/pending_leave_list.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace zephrin {

namespace {

// Entries written before leaves named their user can only be sent by whoever is signed in.
bool belongsTo(const PendingLeave& leave, const QString& userId) {
    return leave.userId.isEmpty() || leave.userId == userId;
}

} // namespace

QString voiceLeavePath(const QString& scope, const QString& roomId) {
    const QString collection = scope == QLatin1String("conversation") ? QStringLiteral("/conversations/")
                                                                      : QStringLiteral("/channels/");
    return collection + pathSegment(roomId) + QStringLiteral("/voice/leave");
}

bool leaveDelivered(const ApiResult& result) {
    if (result.ok())
        return true;
    const ApiError& error = result.error();
    return error.kind == ApiError::Kind::Http && error.status >= 400 && error.status <= 499 &&
           error.status != 401;
}

PendingVoiceLeaves::PendingVoiceLeaves(Dependencies deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps)) {
    if (!m_deps.schedule) {
        m_deps.schedule = [](int ms, QObject* context, std::function<void()> task) {
            QTimer::singleShot(ms, context, std::move(task));
        };
    }
}

void PendingVoiceLeaves::start() {
    if (!std::exchange(m_started, true))
        connect(&m_deps.network, &NetworkReturn::returned, this, [this] { flushPendingLeaves(); });
    flushPendingLeaves();
}

void PendingVoiceLeaves::queuePendingLeave(PendingLeave leave) {
    if (leave.userId.isEmpty())
        leave.userId = m_deps.signedInUserId();
    QList<PendingLeave> leaves = pending_leave_list::read(m_deps.storage);
    leaves.removeIf([&](const PendingLeave& kept) { return pending_leave_list::sameLeave(kept, leave); });
    leaves.append(leave);
    pending_leave_list::write(m_deps.storage, leaves);
    schedulePendingLeaveFlush();
}

void PendingVoiceLeaves::schedulePendingLeaveFlush() {
    if (!m_deps.network.online() || m_flushScheduled)
        return;
    m_flushScheduled = true;
    m_deps.schedule(flushDelayMs, this, [this] {
        m_flushScheduled = false;
        flushPendingLeaves();
    });
}

QCoro::Task<> PendingVoiceLeaves::flushPendingLeaves() {
    if (!m_deps.network.online())
        co_return;
    if (m_flushRunning) {
        m_runAgain = true;
        co_return;
    }
    QPointer self(this);
    m_flushRunning = true;
    // The user is read once: a sign-out or another sign-in during the flush ends it, and the
    // next flush sends the next user's leaves with his own token.
    const QString userId = m_deps.signedInUserId();
    while (!userId.isEmpty() && m_deps.signedInUserId() == userId) {
        const bool delivered = co_await sendFirstLeave(userId);
        if (!self)
            co_return;
        if (!delivered)
            break;
    }
    m_flushRunning = false;
    if (std::exchange(m_runAgain, false))
        schedulePendingLeaveFlush();
    emit flushFinished();
}

// Sends the user's oldest leave; false when there is none or it was not delivered.
QCoro::Task<bool> PendingVoiceLeaves::sendFirstLeave(const QString& userId) {
    QPointer self(this);
    const QList<PendingLeave> leaves = pending_leave_list::read(m_deps.storage);
    const auto next = std::find_if(leaves.begin(), leaves.end(),
                                   [&](const PendingLeave& leave) { return belongsTo(leave, userId); });
    if (next == leaves.end())
        co_return false;
    const PendingLeave leave = *next;
    const ApiResult result = co_await m_deps.api.post(voiceLeavePath(leave.scope, leave.roomId));
    if (!self || !leaveDelivered(result)) {
        if (self)
            qCInfo(lcVoice) << "pending voice leave not delivered yet:" << leave.scope << leave.roomId
                            << "status" << (result.ok() ? 200 : result.error().status);
        co_return false;
    }
    // Re-read: the list may have changed while the request was out.
    QList<PendingLeave> remaining = pending_leave_list::read(m_deps.storage);
    const auto sent = std::find_if(remaining.begin(), remaining.end(), [&](const PendingLeave& kept) {
        return pending_leave_list::sameLeave(kept, leave);
    });
    if (sent != remaining.end())
        remaining.erase(sent);
    pending_leave_list::write(m_deps.storage, remaining);
    co_return true;
}

} // namespace zephrin
