/*
 * Feeds hand-built LiveKit messages into a RoomRoster and compares the signals it emits, written
 * down as short strings, with an expected list. The builders nest: tracks go into people, people
 * into an update. The fixture connects its recorder to the roster before applying the join
 * response, so a signal sent during the join would be seen too. Taking the recorded lines also
 * empties them, so a later comparison in the same test covers what happened since the one before.
 * Record versions matter throughout: a record that does not raise the version held for its session
 * has no effect.
 */
#include "voice/room/room_roster.h"

#include <QTest>

using namespace zephrin;
using namespace Qt::StringLiterals;

namespace {

// The media type follows from the source: CAMERA and SCREEN_SHARE give VIDEO, and any other
// source, MICROPHONE included, gives AUDIO. A test that needs a new video source has to extend
// this condition.
livekit::TrackInfo track(const char* sid, livekit::TrackSource source, bool muted = false) {
    livekit::TrackInfo info;
    info.set_sid(sid);
    info.set_type(source == livekit::CAMERA || source == livekit::SCREEN_SHARE ? livekit::VIDEO
                                                                               : livekit::AUDIO);
    info.set_source(source);
    info.set_muted(muted);
    return info;
}

// The name is derived from the identity, so "ana" becomes "ana name". The track list stands for
// everything the person publishes at that version: leaving out a track that the roster already
// holds means it was unpublished, not that it is unchanged.
livekit::ParticipantInfo person(const char* sid, const char* identity, quint32 version,
                                std::initializer_list<livekit::TrackInfo> tracks = {},
                                livekit::ParticipantInfo::State state = livekit::ParticipantInfo::ACTIVE) {
    livekit::ParticipantInfo info;
    info.set_sid(sid);
    info.set_identity(identity);
    info.set_name(std::string(identity) + " name");
    info.set_version(version);
    info.set_state(state);
    for (const livekit::TrackInfo& t : tracks)
        *info.add_tracks() = t;
    return info;
}

livekit::ParticipantUpdate updateOf(std::initializer_list<livekit::ParticipantInfo> people) {
    livekit::ParticipantUpdate update;
    for (const livekit::ParticipantInfo& p : people)
        *update.add_participants() = p;
    return update;
}

// Every event of a roster, as short lines in order.
struct Events {
    // Lines from different signals share one list, so a comparison checks the order between
    // signals as well as their content.
    QStringList lines;

    // The lambdas capture this and are connected without a context object. They therefore run
    // directly inside the emit, with no event loop needed, and the recorder has to stay at the
    // same address while the roster can still emit.
    explicit Events(RoomRoster& roster) {
        // Makes one slot per signal that differs in its first word: publication("muted") yields
        // lines such as "muted ana microphone". The returned lambda keeps the bare pointer, so
        // pass a string literal, which outlives the connection.
        const auto publication = [this](const char* what) {
            return [this, what](const QString& identity, const TrackPublication& p) {
                lines.append(u"%1 %2 %3"_s.arg(QLatin1String(what), identity, trackSourceName(p.source)));
            };
        };
        QObject::connect(&roster, &RoomRoster::participantConnected,
                         [this](const RoomParticipant& p) { lines.append(u"connected "_s + p.identity); });
        QObject::connect(&roster, &RoomRoster::participantDisconnected,
                         [this](const RoomParticipant& p) { lines.append(u"disconnected "_s + p.identity); });
        QObject::connect(&roster, &RoomRoster::trackPublished, publication("published"));
        QObject::connect(&roster, &RoomRoster::trackUnpublished, publication("unpublished"));
        QObject::connect(&roster, &RoomRoster::trackMuted, publication("muted"));
        QObject::connect(&roster, &RoomRoster::trackUnmuted, publication("unmuted"));
        QObject::connect(&roster, &RoomRoster::trackSubscribed, publication("subscribed"));
        QObject::connect(&roster, &RoomRoster::trackUnsubscribed, publication("unsubscribed"));
        QObject::connect(&roster, &RoomRoster::participantSpeakingChanged,
                         [this](const QString& id, bool on) {
                             lines.append(u"speaking %1 %2"_s.arg(id, on ? u"on"_s : u"off"_s));
                         });
        // The identities are joined in the order the roster gives them, so "[me,ana]" and
        // "[ana,me]" would count as different results.
        QObject::connect(&roster, &RoomRoster::activeSpeakersChanged, [this](const QStringList& ids) {
            lines.append(u"speakers ["_s + ids.join(u',') + u"]"_s);
        });
        QObject::connect(&roster, &RoomRoster::connectionQualityChanged,
                         [this](const QString& id, ConnectionQuality q) {
                             lines.append(u"quality %1 %2"_s.arg(id, connectionQualityName(q)));
                         });
    }
    // Leaves the list empty for the next step; a second call straight after the first returns
    // nothing.
    QStringList take() { return std::exchange(lines, {}); }
};

// A room joined as "me" (sid PA_me) with "ana" already there, her microphone live.
struct JoinedRoom {
    // Has to be declared before the recorder: members are initialised in declaration order, and
    // the recorder connects to this roster in its constructor.
    RoomRoster roster;
    Events events{roster};

    // Ana starts at version 3, so a later record for PA_ana needs 4 or more to count. The third
    // person is listed as already DISCONNECTED, to show that the roster does not take such an
    // entry for someone present.
    JoinedRoom() {
        livekit::JoinResponse join;
        *join.mutable_participant() = person("PA_me", "me", 1);
        *join.add_other_participants() =
            person("PA_ana", "ana", 3, {track("TR_ana_mic", livekit::MICROPHONE)});
        *join.add_other_participants() =
            person("PA_gone", "gone", 1, {}, livekit::ParticipantInfo::DISCONNECTED);
        roster.reset(join);
    }
};

} // namespace

// Qt Test runs the private slots as tests and takes the rows for a slot from the one with the same
// name plus _data, so both names have to change together.
class TestRoomRoster : public QObject {
    Q_OBJECT

private slots:
    // One remote is expected out of three people in the join: the local participant is kept apart
    // and the disconnected one is left out. A publication known from the join has no track yet,
    // since hasTrack waits for setSubscribed.
    void theJoinedRoomIsKnownWithoutEvents() {
        JoinedRoom room;
        QVERIFY(room.events.take().isEmpty());
        QCOMPARE(room.roster.localIdentity(), u"me"_s);
        const QList<RoomParticipant> remotes = room.roster.remotes();
        QCOMPARE(remotes.size(), 1);
        QCOMPARE(remotes.first().identity, u"ana"_s);
        QCOMPARE(remotes.first().name, u"ana name"_s);
        QVERIFY(remotes.first().isMicrophoneEnabled);
        QCOMPARE(remotes.first().publications.first().trackSid, u"TR_ana_mic"_s);
        QVERIFY(!remotes.first().publications.first().hasTrack);
    }

    // The rows do not build on one another: the test makes a fresh joined room for each, so every
    // update is judged against ana at version 3 with a live microphone.
    void updatesBecomeEvents_data() {
        QTest::addColumn<livekit::ParticipantUpdate>("update");
        QTest::addColumn<QStringList>("expected");
        // The track arrives already muted, yet no "muted" line follows "published": the mute
        // signal stands for a change, not for a starting state.
        QTest::newRow("someone joins with a track")
            << updateOf({person("PA_bo", "bo", 1, {track("TR_bo_mic", livekit::MICROPHONE, true)})})
            << QStringList{u"connected bo"_s, u"published bo microphone"_s};
        QTest::newRow("a mute") << updateOf({person("PA_ana", "ana", 4,
                                                    {track("TR_ana_mic", livekit::MICROPHONE, true)})})
                                << QStringList{u"muted ana microphone"_s};
        // Version 3 equals the one held since the join. Were the record applied, its empty track
        // list would unpublish the microphone and a line would appear.
        QTest::newRow("a stale record") << updateOf({person("PA_ana", "ana", 3, {})}) << QStringList{};
        // The new list lacks the microphone, so that track is unpublished, and this is reported
        // before the new one is published.
        QTest::newRow("a new track and one gone")
            << updateOf({person("PA_ana", "ana", 5, {track("TR_ana_screen", livekit::SCREEN_SHARE)})})
            << QStringList{u"unpublished ana microphone"_s, u"published ana screen_share"_s};
        QTest::newRow("a leave") << updateOf({person("PA_ana", "ana", 6, {},
                                                     livekit::ParticipantInfo::DISCONNECTED)})
                                 << QStringList{u"disconnected ana"_s};
        // Version 1 is below the 3 held for ana, but it belongs to another sid, so it is not
        // stale. The old session is reported as ended before the new one connects.
        QTest::newRow("a rejoin under a new session")
            << updateOf({person("PA_ana2", "ana", 1, {})})
            << QStringList{u"disconnected ana"_s, u"connected ana"_s};
        // The identity and the high version 9 would fit, but the sid is not that of ana's current
        // session. Matching a leave by identity alone would remove someone who is still in the
        // room.
        QTest::newRow("the end of an earlier session")
            << updateOf({person("PA_ana_old", "ana", 9, {}, livekit::ParticipantInfo::DISCONNECTED)})
            << QStringList{};
        QTest::newRow("ourselves") << updateOf(
                                          {person("PA_me", "me", 2, {track("TR_me", livekit::MICROPHONE)})})
                                   << QStringList{};
    }
    void updatesBecomeEvents() {
        QFETCH(livekit::ParticipantUpdate, update);
        QFETCH(QStringList, expected);
        JoinedRoom room;
        room.roster.apply(update);
        QCOMPARE(room.events.take(), expected);
    }

    void theMicrophoneFollowsItsMute() {
        JoinedRoom room;
        room.roster.apply(
            updateOf({person("PA_ana", "ana", 4, {track("TR_ana_mic", livekit::MICROPHONE, true)})}));
        QVERIFY(!room.roster.remote(u"ana"_s)->isMicrophoneEnabled);
        room.roster.apply(
            updateOf({person("PA_ana", "ana", 5, {track("TR_ana_mic", livekit::MICROPHONE, false)})}));
        QVERIFY(room.roster.remote(u"ana"_s)->isMicrophoneEnabled);
        QCOMPARE(room.events.take(), (QStringList{u"muted ana microphone"_s, u"unmuted ana microphone"_s}));
    }

    // Media arriving marks the publication, and later updates keep the mark.
    void subscriptionsAreKeptAcrossUpdates() {
        JoinedRoom room;
        room.roster.setSubscribed(u"TR_ana_mic"_s, true);
        // Marking the same track again changes nothing, so one "subscribed" line is expected for
        // both calls. The unknown sid below adds none either.
        room.roster.setSubscribed(u"TR_ana_mic"_s, true);
        room.roster.setSubscribed(u"TR_unknown"_s, true);
        // TrackInfo carries no subscription state, so the roster has to bring hasTrack over from
        // its old publication when it takes in the new record.
        room.roster.apply(
            updateOf({person("PA_ana", "ana", 4, {track("TR_ana_mic", livekit::MICROPHONE, true)})}));
        QVERIFY(room.roster.remote(u"ana"_s)->publications.first().hasTrack);
        const auto owner = room.roster.trackOwner(u"TR_ana_mic"_s);
        QVERIFY(owner);
        QCOMPARE(owner->first, u"ana"_s);
        room.roster.setSubscribed(u"TR_ana_mic"_s, false);
        QCOMPARE(room.events.take(), (QStringList{u"subscribed ana microphone"_s, u"muted ana microphone"_s,
                                                  u"unsubscribed ana microphone"_s}));
    }

    void speakersAndQuality() {
        JoinedRoom room;
        livekit::SpeakersChanged speakers;
        // Adds to the shared message by reference, so the message must be cleared between steps or
        // the earlier speakers would be sent again.
        const auto speaker = [&](const char* sid, bool active) {
            livekit::SpeakerInfo* info = speakers.add_speakers();
            info->set_sid(sid);
            info->set_active(active);
            info->set_level(active ? 0.5f : 0.f);
        };
        speaker("PA_ana", true);
        speaker("PA_me", true);
        speaker("PA_nobody", true);
        room.roster.apply(speakers);
        speakers.Clear();
        // This message leaves out the local participant, who still counts as speaking: a change
        // message updates the people it names and says nothing about the rest.
        speaker("PA_ana", true); // no change: no event
        room.roster.apply(speakers);
        speakers.Clear();
        speaker("PA_me", false);
        room.roster.apply(speakers);
        // The first message gives three lines, one per known speaker and one for the list; the
        // unknown sid gives none. The second gives nothing, the third two.
        QCOMPARE(room.events.take(),
                 (QStringList{u"speaking ana on"_s, u"speaking me on"_s, u"speakers [me,ana]"_s,
                              u"speaking me off"_s, u"speakers [ana]"_s}));
        QVERIFY(room.roster.remote(u"ana"_s)->isSpeaking);

        livekit::ConnectionQualityUpdate quality;
        const auto rate = [&](const char* sid, livekit::ConnectionQuality q) {
            livekit::ConnectionQualityInfo* info = quality.add_updates();
            info->set_participant_sid(sid);
            info->set_quality(q);
        };
        rate("PA_me", livekit::EXCELLENT);
        rate("PA_ana", livekit::POOR);
        rate("PA_nobody", livekit::LOST);
        room.roster.apply(quality);
        // The same ratings a second time must stay silent, so two lines are expected from two
        // calls, and the unknown sid adds none.
        room.roster.apply(quality);
        QCOMPARE(room.events.take(), (QStringList{u"quality me excellent"_s, u"quality ana poor"_s}));
        QCOMPARE(room.roster.remote(u"ana"_s)->connectionQuality, ConnectionQuality::Poor);
    }
};

QTEST_GUILESS_MAIN(TestRoomRoster)
#include "tst_room_roster.moc"
