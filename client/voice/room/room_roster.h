#pragma once

#include "voice/room_records.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <livekit_rtc.pb.h>
#include <optional>

namespace zephrin {

// RoomParticipant of the server's participant record: its audio and video tracks as
// publications (none carrying media yet), the microphone enabled when an unmuted microphone
// track is published.
RoomParticipant roomParticipantOf(const livekit::ParticipantInfo& info);
TrackPublication publicationOf(const livekit::TrackInfo& track);
ConnectionQuality connectionQualityOf(livekit::ConnectionQuality quality);

// The other participants of a room as the server reports them, turned into the room's events:
// who came and went, which tracks they published, muted and unmuted, who speaks, and how good
// their connections are. Whether a remote track carries media is the media side's to say.
class RoomRoster : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The room as joined: those present are not announced as joining.
    void reset(const livekit::JoinResponse& join);
    void clear();

    void apply(const livekit::ParticipantUpdate& update);
    void apply(const livekit::SpeakersChanged& speakers);
    void apply(const livekit::ConnectionQualityUpdate& quality);
    // A remote track started or stopped carrying media.
    void setSubscribed(const QString& trackSid, bool subscribed);

    QString localSid() const { return m_localSid; }
    QString localIdentity() const { return m_localIdentity; }
    bool localSpeaking() const { return m_localSpeaking; }
    ConnectionQuality localQuality() const { return m_localQuality; }
    // The remote participants in the order they were first reported.
    QList<RoomParticipant> remotes() const;
    std::optional<RoomParticipant> remote(const QString& identity) const;
    // The publisher of a remote track, with the publication.
    std::optional<std::pair<QString, TrackPublication>> trackOwner(const QString& trackSid) const;

signals:
    void participantConnected(const zephrin::RoomParticipant& participant);
    void participantDisconnected(const zephrin::RoomParticipant& participant);
    void trackPublished(const QString& identity, const zephrin::TrackPublication& publication);
    void trackUnpublished(const QString& identity, const zephrin::TrackPublication& publication);
    void trackMuted(const QString& identity, const zephrin::TrackPublication& publication);
    void trackUnmuted(const QString& identity, const zephrin::TrackPublication& publication);
    void trackSubscribed(const QString& identity, const zephrin::TrackPublication& publication);
    void trackUnsubscribed(const QString& identity, const zephrin::TrackPublication& publication);
    // The local participant's too (by its identity).
    void participantSpeakingChanged(const QString& identity, bool speaking);
    void activeSpeakersChanged(const QStringList& identities);
    void connectionQualityChanged(const QString& identity, zephrin::ConnectionQuality quality);

private:
    struct Entry {
        QString sid;
        quint32 version = 0;
        RoomParticipant participant;
    };

    QString identityOfSid(const QString& sid) const;
    void updateEntry(Entry& entry, const livekit::ParticipantInfo& info);
    void remove(const QString& identity);

    QString m_localSid;
    QString m_localIdentity;
    bool m_localSpeaking = false;
    ConnectionQuality m_localQuality = ConnectionQuality::Unknown;
    QStringList m_order;
    QHash<QString, Entry> m_remotes; // by identity
};

} // namespace zephrin
