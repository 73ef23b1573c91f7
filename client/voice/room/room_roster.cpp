/*
 * Keeps the remote participants in step with the server's messages and turns each difference into
 * signals. reset() loads the joined state silently; after it, the apply() overloads compare a
 * message with what is stored, write the new state and then emit. m_remotes holds the entries by
 * identity and m_order the same identities in order of arrival, so the two must change together.
 * Speaker and quality messages name people by session id, which identityOfSid() maps to an
 * identity. setSubscribed() brings in the media state, which the server's records do not carry.
 */
#include "voice/room/room_roster.h"

#include <algorithm>

namespace zephrin {

namespace {

// Protobuf strings are UTF-8, which is what fromStdString decodes.
QString text(const std::string& value) {
    return QString::fromStdString(value);
}

TrackSource sourceOf(livekit::TrackSource source) {
    switch (source) {
    case livekit::CAMERA:
        return TrackSource::Camera;
    case livekit::MICROPHONE:
        return TrackSource::Microphone;
    case livekit::SCREEN_SHARE:
        return TrackSource::ScreenShare;
    case livekit::SCREEN_SHARE_AUDIO:
        return TrackSource::ScreenShareAudio;
    // Also takes enum numbers this build does not know, which proto3 lets through.
    default:
        return TrackSource::Unknown;
    }
}

bool microphoneEnabled(const QList<TrackPublication>& publications) {
    return std::any_of(publications.begin(), publications.end(),
                       [](const TrackPublication& p) { return p.isMicrophoneAudio() && !p.isMuted; });
}

} // namespace

// A type other than VIDEO comes out as Audio, so callers must drop data tracks first, as
// roomParticipantOf() and updateEntry() do. hasTrack starts false; updateEntry() restores it for
// known tracks.
TrackPublication publicationOf(const livekit::TrackInfo& track) {
    return {.trackSid = text(track.sid()),
            .kind = track.type() == livekit::VIDEO ? TrackKind::Video : TrackKind::Audio,
            .source = sourceOf(track.source()),
            .hasTrack = false,
            .isMuted = track.muted()};
}

RoomParticipant roomParticipantOf(const livekit::ParticipantInfo& info) {
    RoomParticipant participant{.identity = text(info.identity()), .name = text(info.name())};
    for (const livekit::TrackInfo& track : info.tracks()) {
        if (track.type() == livekit::AUDIO || track.type() == livekit::VIDEO)
            participant.publications.append(publicationOf(track));
    }
    participant.isMicrophoneEnabled = microphoneEnabled(participant.publications);
    return participant;
}

ConnectionQuality connectionQualityOf(livekit::ConnectionQuality quality) {
    switch (quality) {
    case livekit::EXCELLENT:
        return ConnectionQuality::Excellent;
    case livekit::GOOD:
        return ConnectionQuality::Good;
    case livekit::POOR:
        return ConnectionQuality::Poor;
    case livekit::LOST:
        return ConnectionQuality::Lost;
    default:
        return ConnectionQuality::Unknown;
    }
}

void RoomRoster::reset(const livekit::JoinResponse& join) {
    clear();
    m_localSid = text(join.participant().sid());
    m_localIdentity = text(join.participant().identity());
    for (const livekit::ParticipantInfo& info : join.other_participants()) {
        if (info.state() == livekit::ParticipantInfo::DISCONNECTED || info.identity().empty())
            continue;
        const QString identity = text(info.identity());
        // An identity listed twice keeps one place in m_order, while the later record replaces the
        // earlier one in m_remotes.
        if (!m_remotes.contains(identity))
            m_order.append(identity);
        m_remotes.insert(identity, {text(info.sid()), info.version(), roomParticipantOf(info)});
    }
}

void RoomRoster::clear() {
    m_localSid.clear();
    m_localIdentity.clear();
    m_localSpeaking = false;
    m_localQuality = ConnectionQuality::Unknown;
    m_order.clear();
    m_remotes.clear();
}

void RoomRoster::apply(const livekit::ParticipantUpdate& update) {
    for (const livekit::ParticipantInfo& info : update.participants()) {
        const QString identity = text(info.identity());
        // The server reports the local participant here too; he is matched by session id or
        // identity and must not enter m_remotes.
        if (identity.isEmpty() || text(info.sid()) == m_localSid || identity == m_localIdentity)
            continue;
        if (info.state() == livekit::ParticipantInfo::DISCONNECTED) {
            // A late record of an earlier session of someone who has rejoined since is not him.
            const auto entry = m_remotes.constFind(identity);
            if (entry != m_remotes.cend() && entry->sid == text(info.sid()))
                remove(identity);
            continue;
        }
        auto entry = m_remotes.find(identity);
        // A known identity with a new session id counts as a departure and an arrival:
        // participantDisconnected comes before participantConnected, and he moves to the end of
        // m_order. remove() invalidates the iterator, so it is not used after that.
        if (entry == m_remotes.end() || entry->sid != text(info.sid())) {
            if (entry != m_remotes.end())
                remove(identity); // rejoined under a new session
            const RoomParticipant participant = roomParticipantOf(info);
            // Stored before the signals, so a slot that calls remote() already finds him.
            m_order.append(identity);
            m_remotes.insert(identity, {text(info.sid()), info.version(), participant});
            emit participantConnected(participant);
            for (const TrackPublication& publication : participant.publications)
                emit trackPublished(identity, publication);
            continue;
        }
        updateEntry(*entry, info);
    }
}

// Brings an entry of the same session up to date. It compares the old and new publications by
// track sid, and emits from local copies, so the signals do not depend on the entry once a slot
// has run.
void RoomRoster::updateEntry(Entry& entry, const livekit::ParticipantInfo& info) {
    // With version 5 stored, a record of version 5 or 4 is dropped and 6 is applied. Version 0
    // counts as unversioned and is applied whatever is stored.
    if (info.version() != 0 && info.version() <= entry.version)
        return; // stale
    entry.version = info.version();
    RoomParticipant& participant = entry.participant;
    const QString identity = participant.identity;
    participant.name = text(info.name());
    const QList<TrackPublication> before = participant.publications;
    QList<TrackPublication> after;
    for (const livekit::TrackInfo& track : info.tracks()) {
        if (track.type() != livekit::AUDIO && track.type() != livekit::VIDEO)
            continue;
        TrackPublication publication = publicationOf(track);
        const auto old = std::find_if(before.begin(), before.end(), [&](const TrackPublication& p) {
            return p.trackSid == publication.trackSid;
        });
        // The server's record says nothing about media, so without this a mute or a rename would
        // mark a playing track as having none.
        if (old != before.end())
            publication.hasTrack = old->hasTrack;
        after.append(publication);
    }
    participant.publications = after;
    participant.isMicrophoneEnabled = microphoneEnabled(after);

    // Tracks missing from the new record go first, announced with their last known state.
    for (const TrackPublication& old : before) {
        if (std::none_of(after.begin(), after.end(),
                         [&](const TrackPublication& p) { return p.trackSid == old.trackSid; }))
            emit trackUnpublished(identity, old);
    }
    // A track that first appears muted gives trackPublished alone, its isMuted already set. One
    // that goes from unmuted to muted gives trackMuted, and an unchanged one gives nothing.
    for (const TrackPublication& now : after) {
        const auto old = std::find_if(before.begin(), before.end(),
                                      [&](const TrackPublication& p) { return p.trackSid == now.trackSid; });
        if (old == before.end())
            emit trackPublished(identity, now);
        else if (old->isMuted != now.isMuted)
            emit(now.isMuted ? trackMuted(identity, now) : trackUnmuted(identity, now));
    }
}

// Copies the participant out before erasing, so the signal can still carry him while remote() no
// longer finds him. His tracks get no trackUnpublished of their own; receivers must drop them on
// participantDisconnected.
void RoomRoster::remove(const QString& identity) {
    const auto entry = m_remotes.constFind(identity);
    if (entry == m_remotes.cend())
        return;
    const RoomParticipant participant = entry->participant;
    m_remotes.erase(entry);
    m_order.removeOne(identity);
    emit participantDisconnected(participant);
}

// Participants the message does not list keep their speaking state. Each real change is announced
// singly, then activeSpeakersChanged follows once with the whole list.
void RoomRoster::apply(const livekit::SpeakersChanged& speakers) {
    bool changed = false;
    for (const livekit::SpeakerInfo& speaker : speakers.speakers()) {
        const QString sid = text(speaker.sid());
        bool* speaking = nullptr;
        QString identity;
        if (sid == m_localSid) {
            speaking = &m_localSpeaking;
            identity = m_localIdentity;
        } else {
            identity = identityOfSid(sid);
            // An unknown session must be skipped here, because operator[] below would insert an
            // empty entry for it.
            if (identity.isEmpty())
                continue;
            speaking = &m_remotes[identity].participant.isSpeaking;
        }
        // The pointer leads into m_remotes and is last used before the signal, since a slot that
        // changes the roster could leave it dangling.
        if (*speaking == speaker.active())
            continue;
        *speaking = speaker.active();
        changed = true;
        emit participantSpeakingChanged(identity, speaker.active());
    }
    if (!changed)
        return;
    // The list is rebuilt from the stored flags, the local participant first and the others in
    // m_order, not by loudness. If he and the second of two remotes speak, it holds those two.
    QStringList active;
    if (m_localSpeaking)
        active.append(m_localIdentity);
    for (const QString& identity : m_order) {
        if (m_remotes.value(identity).participant.isSpeaking)
            active.append(identity);
    }
    emit activeSpeakersChanged(active);
}

void RoomRoster::apply(const livekit::ConnectionQualityUpdate& quality) {
    for (const livekit::ConnectionQualityInfo& info : quality.updates()) {
        const QString sid = text(info.participant_sid());
        const ConnectionQuality value = connectionQualityOf(info.quality());
        ConnectionQuality* current = nullptr;
        QString identity;
        if (sid == m_localSid) {
            current = &m_localQuality;
            identity = m_localIdentity;
        } else {
            identity = identityOfSid(sid);
            if (identity.isEmpty())
                continue;
            current = &m_remotes[identity].participant.connectionQuality;
        }
        // A repeated rating is not announced again.
        if (*current == value)
            continue;
        *current = value;
        emit connectionQualityChanged(identity, value);
    }
}

// Does nothing when the track is unknown or already in the asked state, so repeated reports from
// the media side give one signal.
void RoomRoster::setSubscribed(const QString& trackSid, bool subscribed) {
    for (auto entry = m_remotes.begin(); entry != m_remotes.end(); ++entry) {
        for (TrackPublication& publication : entry->participant.publications) {
            if (publication.trackSid != trackSid || publication.hasTrack == subscribed)
                continue;
            publication.hasTrack = subscribed;
            const QString identity = entry.key();
            // A copy, because a slot may change the list this publication lives in. The return
            // right after the signal keeps the loops from going on over a changed hash.
            const TrackPublication copy = publication;
            emit(subscribed ? trackSubscribed(identity, copy) : trackUnsubscribed(identity, copy));
            return;
        }
    }
}

QList<RoomParticipant> RoomRoster::remotes() const {
    QList<RoomParticipant> list;
    for (const QString& identity : m_order)
        list.append(m_remotes.value(identity).participant);
    return list;
}

std::optional<RoomParticipant> RoomRoster::remote(const QString& identity) const {
    const auto entry = m_remotes.constFind(identity);
    if (entry == m_remotes.cend())
        return std::nullopt;
    return entry->participant;
}

// Searches every publication, as nothing is indexed by track sid. The result is a copy and does
// not follow later updates.
std::optional<std::pair<QString, TrackPublication>> RoomRoster::trackOwner(const QString& trackSid) const {
    for (auto entry = m_remotes.cbegin(); entry != m_remotes.cend(); ++entry) {
        for (const TrackPublication& publication : entry->participant.publications) {
            if (publication.trackSid == trackSid)
                return std::make_pair(entry.key(), publication);
        }
    }
    return std::nullopt;
}

// Returns an empty string for an unknown session. That is unambiguous because reset() and apply()
// refuse entries with an empty identity.
QString RoomRoster::identityOfSid(const QString& sid) const {
    for (auto entry = m_remotes.cbegin(); entry != m_remotes.cend(); ++entry) {
        if (entry->sid == sid)
            return entry.key();
    }
    return {};
}

} // namespace zephrin
