#include "voice/testing/fake_room_client.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>
#include <vector>

using namespace zephrin;
using namespace zephrin::testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Outcome = FakeRoomScript::Outcome;
using Timing = FakeRoomScript::Timing;

Q_DECLARE_METATYPE(FakeRoomScript::Outcome)
Q_DECLARE_METATYPE(FakeRoomScript::Timing)

namespace {

const QUrl kMediaUrl(u"ws://127.0.0.1:7880"_s);

RoomParticipant remote(const QString& identity, bool withMicrophone = true) {
    RoomParticipant p{
        .identity = identity, .name = identity.toUpper(), .isMicrophoneEnabled = withMicrophone};
    if (withMicrophone)
        p.publications.append({.trackSid = identity + u"-mic"_s,
                               .kind = TrackKind::Audio,
                               .source = TrackSource::Microphone,
                               .hasTrack = true});
    return p;
}

QStringList identities(const QList<RoomParticipant>& participants) {
    QStringList ids;
    for (const RoomParticipant& p : participants)
        ids.append(p.identity);
    return ids;
}

FakeRoomScript scripted(Outcome outcome, Timing timing) {
    FakeRoomScript script;
    script.connectOutcome = outcome;
    script.connectTiming = timing;
    script.connectDelay = 20ms;
    script.localParticipant = {.identity = u"u-me"_s, .name = u"Me"_s};
    script.remoteParticipants = {remote(u"u-ann"_s)};
    return script;
}

} // namespace

class TestFakeRoomClient : public QObject {
    Q_OBJECT

private slots:
    // Every timing gives the scripted outcome; a connected room knows us and who was there.
    void connectAsScripted_data() {
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<Timing>("timing");
        for (const Outcome outcome : {Outcome::Succeed, Outcome::Fail}) {
            const char* verb = outcome == Outcome::Succeed ? "succeeds" : "fails";
            QTest::addRow("%s at once", verb) << outcome << Timing::Immediately;
            QTest::addRow("%s after a delay", verb) << outcome << Timing::AfterDelay;
            QTest::addRow("%s when released", verb) << outcome << Timing::WhenReleased;
        }
    }

    void connectAsScripted() {
        QFETCH(Outcome, outcome);
        QFETCH(Timing, timing);
        FakeRoomClient room({}, scripted(outcome, timing));
        auto connecting = room.connect(kMediaUrl, u"secret-token"_s);
        QCOMPARE(room.isConnectPending(), timing != Timing::Immediately);
        if (timing == Timing::WhenReleased)
            QVERIFY(room.releaseConnect());
        const RoomStatus result = QCoro::waitFor(std::move(connecting));
        const bool succeeded = outcome == Outcome::Succeed;
        QCOMPARE(result.ok(), succeeded);
        QCOMPARE(room.isConnected(), succeeded);
        QCOMPARE(room.localParticipant().identity, succeeded ? u"u-me"_s : QString());
        QCOMPARE(identities(room.remoteParticipants()), succeeded ? QStringList{u"u-ann"_s} : QStringList{});
        QCOMPARE(room.connectToken(), u"secret-token"_s);
        QCOMPARE(room.calls(), QStringList{u"connect ws://127.0.0.1:7880"_s});
    }

    // A room being left during its connect: the connect returns Aborted, the room says it
    // disconnected, and a later release finds nothing to release.
    void disconnectEndsAPendingConnect() {
        FakeRoomClient room({}, scripted(Outcome::Succeed, Timing::WhenReleased));
        QSignalSpy disconnected(&room, &RoomClient::disconnected);
        auto connecting = room.connect(kMediaUrl, u"t"_s);
        QCoro::waitFor(room.disconnect());
        const RoomStatus result = QCoro::waitFor(std::move(connecting));
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind, RoomError::Kind::Aborted);
        QVERIFY(!room.isConnected());
        QCOMPARE(disconnected.size(), 1);
        QCOMPARE(disconnected.first().first().value<RoomDisconnectReason>(), RoomDisconnectReason::Requested);
        QVERIFY(!room.releaseConnect());
        QCOMPARE(room.calls(), (QStringList{u"connect ws://127.0.0.1:7880"_s, u"disconnect"_s}));
    }

    void theFactoryScriptsEachRoomAndTracksIt() {
        FakeRoomFactory rooms;
        rooms.setScript(scripted(Outcome::Succeed, Timing::Immediately));
        rooms.scriptNextRoom(scripted(Outcome::Fail, Timing::Immediately));
        const RoomClientFactory make = rooms.factory();
        QSignalSpy created(&rooms, &FakeRoomFactory::roomCreated);

        std::unique_ptr<RoomClient> first = make({.dynacast = true, .audioMixing = true});
        std::unique_ptr<RoomClient> second = make({});
        QCOMPARE(rooms.roomCount(), 2);
        QCOMPARE(created.size(), 2);
        QCOMPARE(rooms.room(0)->options(), (RoomOptions{.dynacast = true, .audioMixing = true}));
        QVERIFY(!QCoro::waitFor(first->connect(kMediaUrl, u"t"_s)).ok());
        QVERIFY(QCoro::waitFor(second->connect(kMediaUrl, u"t"_s)).ok());
        first.reset();
        QVERIFY(!rooms.room(0));
        QCOMPARE(rooms.lastRoom(), second.get());
    }

    // Arrivals before the connect are present at connect time; afterwards they are announced.
    void remoteParticipantsComeAndGo() {
        FakeRoomClient room({}, scripted(Outcome::Succeed, Timing::WhenReleased));
        QSignalSpy connected(&room, &RoomClient::participantConnected);
        QSignalSpy left(&room, &RoomClient::participantDisconnected);
        auto connecting = room.connect(kMediaUrl, u"t"_s);
        room.joinRemote(remote(u"u-bob"_s));
        QCOMPARE(connected.size(), 0);
        room.releaseConnect();
        QVERIFY(QCoro::waitFor(std::move(connecting)).ok());
        QCOMPARE(identities(room.remoteParticipants()), (QStringList{u"u-ann"_s, u"u-bob"_s}));

        room.joinRemote(remote(u"u-cy"_s));
        QCOMPARE(connected.size(), 1);
        QCOMPARE(connected.first().first().value<RoomParticipant>().identity, u"u-cy"_s);
        room.leaveRemote(u"u-ann"_s);
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().first().value<RoomParticipant>().name, u"U-ANN"_s);
        QCOMPARE(identities(room.remoteParticipants()), (QStringList{u"u-bob"_s, u"u-cy"_s}));
    }

    void aRemoteMicrophoneMutesThroughItsPublication() {
        FakeRoomClient room({}, scripted(Outcome::Succeed, Timing::Immediately));
        QVERIFY(QCoro::waitFor(room.connect(kMediaUrl, u"t"_s)).ok());
        QSignalSpy muted(&room, &RoomClient::trackMuted);
        room.setRemoteMicrophoneEnabled(u"u-ann"_s, false);
        QCOMPARE(muted.size(), 1);
        QCOMPARE(muted.first().at(0).toString(), u"u-ann"_s);
        QVERIFY(muted.first().at(1).value<TrackPublication>().isMicrophoneAudio());
        QVERIFY(!room.remoteParticipant(u"u-ann"_s)->isMicrophoneEnabled);
    }

    void theRoomCanEndByItself() {
        FakeRoomClient room({}, scripted(Outcome::Succeed, Timing::Immediately));
        QVERIFY(QCoro::waitFor(room.connect(kMediaUrl, u"t"_s)).ok());
        QSignalSpy disconnected(&room, &RoomClient::disconnected);
        room.dropConnection();
        QCOMPARE(disconnected.size(), 1);
        QCOMPARE(disconnected.first().first().value<RoomDisconnectReason>(),
                 RoomDisconnectReason::ConnectionLost);
        QVERIFY(!room.isConnected());
        QVERIFY(room.calls().filter(u"disconnect"_s).isEmpty());
    }

    // The microphone's path, and each scripted failure stopping it at its step.
    void microphoneSteps_data() {
        QTest::addColumn<bool>("failTrack");
        QTest::addColumn<bool>("failPublish");
        QTest::addColumn<bool>("failEnable");
        QTest::addColumn<QString>("failedAt"); // the call that failed, or empty
        QTest::addColumn<bool>("published");
        QTest::addColumn<bool>("microphoneOn");
        QTest::newRow("all succeed") << false << false << false << QString() << true << false;
        QTest::newRow("capture refused")
            << true << false << false << u"createMicrophoneTrack"_s << false << false;
        QTest::newRow("publishing fails")
            << false << true << false << u"publishMicrophone"_s << false << false;
        QTest::newRow("switching fails")
            << false << false << true << u"setMicrophoneEnabled false"_s << true << true;
    }

    void microphoneSteps() {
        QFETCH(bool, failTrack);
        QFETCH(bool, failPublish);
        QFETCH(bool, failEnable);
        QFETCH(QString, failedAt);
        QFETCH(bool, published);
        QFETCH(bool, microphoneOn);
        FakeRoomScript script = scripted(Outcome::Succeed, Timing::Immediately);
        script.failMicrophoneTrack = failTrack;
        script.failMicrophonePublish = failPublish;
        script.failMicrophoneEnable = failEnable;
        FakeRoomClient room({}, script);
        QVERIFY(QCoro::waitFor(room.connect(kMediaUrl, u"t"_s)).ok());
        QSignalSpy publishing(&room, &RoomClient::localTrackPublished);
        QSignalSpy muted(&room, &RoomClient::trackMuted);

        const QString failed = [&]() -> QString {
            const RoomResult<LocalAudioTrackPtr> track = QCoro::waitFor(room.createMicrophoneTrack({}));
            if (!track.ok())
                return room.calls().last();
            if (!QCoro::waitFor(room.publishMicrophone(track.value(), {})).ok())
                return room.calls().last();
            if (!QCoro::waitFor(room.setMicrophoneEnabled(false)).ok())
                return room.calls().last();
            return {};
        }();
        QCOMPARE(failed, failedAt);
        QCOMPARE(publishing.size(), published ? 1 : 0);
        QCOMPARE(bool(room.publishedMicrophone()), published);
        QCOMPARE(muted.size(), failedAt.isEmpty() ? 1 : 0);
        QCOMPARE(room.localParticipant().isMicrophoneEnabled, microphoneOn);

        if (published) {
            QVERIFY(QCoro::waitFor(room.unpublishMicrophone()).ok());
            QVERIFY(room.microphoneTracks().first()->isStopped());
            QVERIFY(!room.localParticipant().isMicrophoneEnabled);
        }
    }

    // Frames reach the live taps of their track only, and none after a tap is gone.
    void levelTapsDeliverUntilDestroyed() {
        FakeRoomClient room({}, scripted(Outcome::Succeed, Timing::Immediately));
        QVERIFY(QCoro::waitFor(room.connect(kMediaUrl, u"t"_s)).ok());
        room.joinRemote(remote(u"u-quiet"_s, false));
        int annFrames = 0;
        std::unique_ptr<AudioLevelTap> ann =
            room.tapRemoteAudio(u"u-ann"_s, TrackSource::Microphone, [&](std::span<const float> samples) {
                QCOMPARE(samples.size(), size_t(kLevelFrameSamples));
                ++annFrames;
            });
        QVERIFY(ann);
        QVERIFY(!room.tapRemoteAudio(u"u-quiet"_s, TrackSource::Microphone, [](std::span<const float>) {}));
        QCOMPARE(room.levelTapCount(), 1);

        const std::vector<float> frame(kLevelFrameSamples, 0.1f);
        room.feedRemoteAudio(u"u-ann"_s, TrackSource::Microphone, frame);
        room.feedRemoteAudio(u"u-ann"_s, TrackSource::ScreenShareAudio, frame);
        room.feedRemoteAudio(u"u-quiet"_s, TrackSource::Microphone, frame);
        QCOMPARE(annFrames, 1);
        ann.reset();
        QCOMPARE(room.levelTapCount(), 0);
        room.feedRemoteAudio(u"u-ann"_s, TrackSource::Microphone, frame);
        QCOMPARE(annFrames, 1);
    }

    void remoteAudioNeedsATrack() {
        FakeRoomClient room({}, scripted(Outcome::Succeed, Timing::Immediately));
        QVERIFY(QCoro::waitFor(room.connect(kMediaUrl, u"t"_s)).ok());
        QVERIFY(room.attachRemoteAudio(u"u-ann"_s, TrackSource::Microphone));
        QVERIFY(!room.attachRemoteAudio(u"u-ann"_s, TrackSource::ScreenShareAudio));
        room.setRemoteVolume(u"u-ann"_s, TrackSource::Microphone, 1.5);
        QVERIFY(room.isAudioAttached(u"u-ann"_s, TrackSource::Microphone));
        QCOMPARE(room.volume(u"u-ann"_s, TrackSource::Microphone), 1.5);
        room.leaveRemote(u"u-ann"_s);
        QVERIFY(!room.isAudioAttached(u"u-ann"_s, TrackSource::Microphone));
    }
};

QTEST_GUILESS_MAIN(TestFakeRoomClient)
#include "tst_fake_room_client.moc"
