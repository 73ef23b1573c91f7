/*
 * Keeps a deadline for each user reported gone and sweeps the list from a repeating timer, which
 * runs only while someone is pending and hands each expired user to VoiceRooms::leave.
 */
#include "voice/voice_dropouts.h"

#include "core/clock.h"
#include "core/logging.h"
#include "voice/voice_rooms.h"

namespace {
// Often enough that a drop follows its deadline closely, on the real or the shifted clock.
constexpr int kCheckIntervalMs = 250;
} // namespace

VoiceDropouts::VoiceDropouts(VoiceRooms& rooms, const Clock& clock)
    : m_rooms(rooms)
    , m_clock(clock) {
    m_checks.setInterval(kCheckIntervalMs);
    QObject::connect(&m_checks, &QTimer::timeout, &m_checks, [this] { dropExpired(); });
}

bool VoiceDropouts::reportGone(const QString& userId, const VoiceRoom& room) {
    // A user in no room gives an empty optional here, which equals no room, so that case is
    // refused too.
    if (m_rooms.roomOf(userId) != room)
        return false;
    // A repeated report replaces the entry and starts the grace anew: gone at 10000 gives 25000,
    // reported again at 12000 gives 27000.
    m_pending.insert(userId, Pending{room, m_clock.nowMs() + kGraceMs});
    m_checks.start();
    qCInfo(lcVoice).noquote() << QStringLiteral("user %1 vanished from %2; dropped in %3 s unless back")
                                     .arg(userId, room.mediaName())
                                     .arg(kGraceMs / 1000);
    return true;
}

void VoiceDropouts::cameBack(const QString& userId) {
    if (m_pending.remove(userId))
        qCInfo(lcVoice).noquote() << "user" << userId << "is back in voice; not dropped";
    if (m_pending.isEmpty())
        m_checks.stop();
}

void VoiceDropouts::dropExpired() {
    const qint64 now = m_clock.nowMs();
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->deadlineMs > now) {
            ++it;
            continue;
        }
        // Both are copied out first because erasing the entry invalidates what the iterator refers
        // to.
        const QString userId = it.key();
        const VoiceRoom room = it->room;
        it = m_pending.erase(it);
        // Someone who moved on to another room meanwhile stays there.
        if (!m_rooms.leave(userId, room))
            qCWarning(lcVoice).noquote() << "could not drop user" << userId << "from" << room.mediaName();
    }
    if (m_pending.isEmpty())
        m_checks.stop();
}
