/*
 * Gives track sources and connection qualities their fixed lower-case names, and filters a
 * participant's publications down to the audio that can be used.
 */
#include "voice/room_records.h"

namespace zephrin {

using namespace Qt::StringLiterals;

QString trackSourceName(TrackSource source) {
    // Without a default case, a compiler that checks enum switches can warn about an enumerator
    // that has no name here. Values outside the enum end as "unknown" too.
    switch (source) {
    case TrackSource::Microphone:
        return u"microphone"_s;
    case TrackSource::Camera:
        return u"camera"_s;
    case TrackSource::ScreenShare:
        return u"screen_share"_s;
    case TrackSource::ScreenShareAudio:
        return u"screen_share_audio"_s;
    case TrackSource::Unknown:
        break;
    }
    return u"unknown"_s;
}

QString connectionQualityName(ConnectionQuality quality) {
    switch (quality) {
    case ConnectionQuality::Excellent:
        return u"excellent"_s;
    case ConnectionQuality::Good:
        return u"good"_s;
    case ConnectionQuality::Poor:
        return u"poor"_s;
    case ConnectionQuality::Lost:
        return u"lost"_s;
    case ConnectionQuality::Unknown:
        break;
    }
    return u"unknown"_s;
}

QList<TrackPublication> RoomParticipant::audioTracks(TrackSource source) const {
    QList<TrackPublication> tracks;
    for (const TrackPublication& publication : publications) {
        // A publication without a track has no media, so an empty result tells callers there is
        // nothing to play or tap.
        if (publication.kind == TrackKind::Audio && publication.source == source && publication.hasTrack)
            tracks.append(publication);
    }
    return tracks;
}

} // namespace zephrin
