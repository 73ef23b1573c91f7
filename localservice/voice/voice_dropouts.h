#pragma once

#include "voice/voice_room.h"

#include <QHash>
#include <QString>
#include <QTimer>

class Clock;
class VoiceRooms;

// People the media server saw vanish from a room without leaving (a crash, a lost network).
// Each keeps his place for a grace period in which he may come back; after it he is taken out
// of the room exactly as a leave would, announcements included. The grace runs on the service's
// clock, so the test controls' clock shift crosses it.
class VoiceDropouts {
public:
    static constexpr qint64 kGraceMs = 15000;

    VoiceDropouts(VoiceRooms& rooms, const Clock& clock);

    // True when the user is in that room and now waits out the grace; false when he is not
    // there (already gone, or in another room), which changes nothing.
    bool reportGone(const QString& userId, const VoiceRoom& room);
    // He is back (the media server saw him join, or he joined again): he stays.
    void cameBack(const QString& userId);

private:
    void dropExpired();

    struct Pending {
        VoiceRoom room;
        qint64 deadlineMs = 0;
    };

    VoiceRooms& m_rooms;
    const Clock& m_clock;
    QHash<QString, Pending> m_pending; // by user id
    QTimer m_checks;
};
