#include "peer_pair.h"

#include <QSignalSpy>
#include <QTest>

using namespace zephrin;
using namespace zephrin::testing;
using namespace Qt::StringLiterals;

namespace {

constexpr std::size_t kWindow = 8192; // 171 ms: bins of 5.9 Hz
constexpr int kTimeoutMs = 20000;
constexpr double kToneRms = 0.1768; // a sine of amplitude 0.25
constexpr double kLoud = 0.05;
constexpr double kSilent = 0.005; // -46 dBFS

// Waits until `frames` more frames have come, so that the newest audio was made after this call.
bool waitForFreshAudio(const AudioRecorder& recorder, int frames = kWindow / kLevelFrameSamples + 4) {
    const int start = recorder.frames();
    return QTest::qWaitFor([&] { return recorder.frames() >= start + frames; }, kTimeoutMs);
}

bool becomesLoud(const AudioRecorder& recorder, std::size_t window = 2048) {
    return QTest::qWaitFor([&] { return recorder.latestRms(window) > kLoud; }, kTimeoutMs);
}

bool becomesSilent(const AudioRecorder& recorder, std::size_t window = 2048) {
    return QTest::qWaitFor(
        [&] { return recorder.latestRms(window) >= 0 && recorder.latestRms(window) < kSilent; }, kTimeoutMs);
}

// Waits until `recorder` hears the tone `expected`: its peak within 5 Hz, 20 dB above everything
// else, and `absent` (the listener's own tone) at least 20 dB below it. Waiting, not sampling one
// moment: a loaded machine may drop a buffer now and then, a wrong tone never passes.
void verifyTone(const AudioRecorder& recorder, int expected, int absent) {
    SpectrumPeak peak;
    const bool heard = QTest::qWaitFor(
        [&] {
            const std::vector<float> samples = recorder.latest(kWindow);
            if (samples.empty()) {
                return false;
            }
            peak = findPeak(samples, absent);
            return std::abs(peak.frequency - expected) <= 5 && peak.marginDb >= 20 && peak.otherBelowDb >= 20;
        },
        kTimeoutMs);
    QVERIFY2(heard, QByteArray::number(peak.frequency) + " Hz, " + QByteArray::number(peak.marginDb) +
                        " dB above the rest, " + QByteArray::number(peak.otherBelowDb) + " dB above " +
                        QByteArray::number(absent) + " Hz");
}

// Waits until the RMS of what `recorder` hears is within 10 % of `rms`.
bool reachesLevel(const AudioRecorder& recorder, double rms) {
    return QTest::qWaitFor([&] { return std::abs(recorder.latestRms(kWindow) - rms) <= 0.1 * rms + kSilent; },
                           kTimeoutMs);
}

} // namespace

class TestPeerConnection : public QObject {
    Q_OBJECT

private slots:
    void eachSideHearsTheOthersTone() {
        Call call;
        call.start();
        if (QTest::currentTestFailed()) {
            return;
        }
        verifyTone(call.b.heard, Call::kToneA, Call::kToneB);
        verifyTone(call.a.heard, Call::kToneB, Call::kToneA);
    }

    // The receiver learns the sender's msid and mid, which signalling uses to name the track.
    void remoteTrackCarriesTheSendersIds() {
        Call call;
        call.start();
        if (QTest::currentTestFailed()) {
            return;
        }
        const RemoteAudioTrack expected{call.aTrack->mid(), call.aTrack->trackId(), call.aTrack->streamId()};
        QVERIFY(!expected.mid.isEmpty());
        QVERIFY(!expected.trackId.isEmpty());
        QCOMPARE(call.b->remoteAudioTracks(), QList<RemoteAudioTrack>{expected});
    }

    // The offer names the track and asks for the audio level header extension.
    void offerAnnouncesTrackAndAudioLevel() {
        Peer peer;
        QVERIFY(peer.open());
        LocalTrack* track = Call::addTone(peer, 440);
        QVERIFY(track);
        const MediaResult<SessionDescription> offer = QCoro::waitFor(peer->createOffer());
        QVERIFY(offer);
        const QString sdp = offer.value().sdp;
        QVERIFY2(sdp.contains(u"a=extmap:1 urn:ietf:params:rtp-hdrext:ssrc-audio-level"_s), qPrintable(sdp));
        QVERIFY2(sdp.contains(u" msid:%1 %2"_s.arg(track->streamId(), track->trackId())), qPrintable(sdp));
        QVERIFY2(sdp.contains(u"a=sendonly"_s), qPrintable(sdp));
        QVERIFY2(sdp.contains(u"a=rtpmap:111 OPUS/48000/2"_s), qPrintable(sdp));
    }

    // Switching off silences the track on the far side; nothing is renegotiated; switching on
    // brings the sound back.
    void switchingOffSilencesWithoutRenegotiation() {
        Call call;
        call.start();
        if (QTest::currentTestFailed()) {
            return;
        }
        AudioRecorder received;
        const std::unique_ptr<AudioLevelTap> tap =
            call.b->tapRemoteAudio(call.aTrack->mid(), received.sink());
        QVERIFY(tap);
        QVERIFY(becomesLoud(received));
        QSignalSpy aNegotiates(call.a.connection.get(), &PeerConnection::negotiationNeeded);
        QSignalSpy bNegotiates(call.b.connection.get(), &PeerConnection::negotiationNeeded);

        call.aTrack->setEnabled(false);
        QVERIFY(!call.aTrack->isEnabled());
        QVERIFY(becomesSilent(received));
        QVERIFY(becomesSilent(call.b.heard));

        call.aTrack->setEnabled(true);
        QVERIFY(becomesLoud(received));
        QVERIFY(becomesLoud(call.b.heard));
        QCOMPARE(aNegotiates.count(), 0);
        QCOMPARE(bNegotiates.count(), 0);
    }

    // A track's volume scales what is played of it, not what its level tap hears.
    void remoteVolumeScalesWhatIsPlayed_data() {
        QTest::addColumn<double>("volume");
        QTest::addColumn<double>("ratio"); // played RMS over the RMS at volume 1
        QTest::newRow("0 silences") << 0.0 << 0.0;
        QTest::newRow("0.5 halves") << 0.5 << 0.5;
        QTest::newRow("2 doubles") << 2.0 << 2.0;
        QTest::newRow("above 2 is 2") << 7.0 << 2.0;
    }

    void remoteVolumeScalesWhatIsPlayed() {
        QFETCH(double, volume);
        QFETCH(double, ratio);
        Call call;
        call.start();
        if (QTest::currentTestFailed()) {
            return;
        }
        const QString mid = call.aTrack->mid();
        AudioRecorder received;
        const std::unique_ptr<AudioLevelTap> tap = call.b->tapRemoteAudio(mid, received.sink());
        QVERIFY(reachesLevel(call.b.heard, kToneRms));

        QVERIFY_MEDIA(call.b->setRemoteVolume(mid, volume));
        QVERIFY2(reachesLevel(call.b.heard, ratio * kToneRms),
                 qPrintable(u"played %1"_s.arg(call.b.heard.latestRms(kWindow))));
        // The level tap hears the track as received.
        QVERIFY2(reachesLevel(received, kToneRms),
                 qPrintable(u"tapped %1"_s.arg(received.latestRms(kWindow))));
    }

    void volumeOfAnUnknownTrackIsAnError() {
        Peer peer;
        QVERIFY(peer.open());
        QVERIFY(!peer->setRemoteVolume(u"audio7"_s, 0.5));
        AudioRecorder nothing;
        QVERIFY(!peer->tapRemoteAudio(u"audio7"_s, nothing.sink()));
    }

    // A new source is heard in place of the old one, without renegotiation; a source that does
    // not work is refused and the old one keeps playing.
    void replacingTheSourceChangesWhatIsHeard() {
        Call call;
        call.start();
        if (QTest::currentTestFailed()) {
            return;
        }
        QSignalSpy aNegotiates(call.a.connection.get(), &PeerConnection::negotiationNeeded);
        for (const QString& broken : {u"nosuchelement"_s, u"videotestsrc is-live=true"_s, u"fakesink"_s}) {
            QVERIFY2(!call.aTrack->replaceSource(broken), qPrintable(broken));
        }
        QCOMPARE(call.aTrack->sourceDescription(), toneSource(Call::kToneA));
        verifyTone(call.b.heard, Call::kToneA, Call::kToneB);

        QVERIFY_MEDIA(call.aTrack->replaceSource(toneSource(880)));
        QCOMPARE(call.aTrack->sourceDescription(), toneSource(880));
        verifyTone(call.b.heard, 880, Call::kToneA);
        QCOMPARE(aNegotiates.count(), 0);
    }

    // A level tap hands over whole frames of the source until it is destroyed; after that its
    // sink is never called again.
    void levelTapFeedsFramesUntilDestroyed() {
        Peer peer;
        QVERIFY(peer.open());
        LocalTrack* track = Call::addTone(peer, 440);
        QVERIFY(track);
        AudioRecorder stays;
        AudioRecorder goes;
        const std::unique_ptr<AudioLevelTap> staying = track->tapLevels(stays.sink());
        std::unique_ptr<AudioLevelTap> going = track->tapLevels(goes.sink());
        verifyTone(goes, 440, 660);

        // Switching off does not reach the taps: they hear the source itself.
        track->setEnabled(false);
        QVERIFY(waitForFreshAudio(goes));
        QVERIFY(goes.latestRms(kWindow) > kLoud);

        going.reset();
        const int framesAtDestruction = goes.frames();
        QVERIFY(waitForFreshAudio(stays, 20));
        QCOMPARE(goes.frames(), framesAtDestruction);
        QCOMPARE(goes.oddFrames(), 0);
        QCOMPARE(stays.oddFrames(), 0);
    }

    // A channel made before the first offer opens on both sides and carries messages both ways.
    void dataChannelOpensAndCarriesMessages() {
        Call call;
        call.start(true);
        if (QTest::currentTestFailed()) {
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(call.aChannel->state(), DataChannel::State::Open, kTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(call.bChannels.size(), 1, kTimeoutMs);
        DataChannel* bChannel = call.bChannels.first();
        QCOMPARE(bChannel->parent(), call.b.connection.get());
        QCOMPARE(bChannel->label(), u"_reliable"_s);
        QTRY_COMPARE_WITH_TIMEOUT(bChannel->state(), DataChannel::State::Open, kTimeoutMs);

        QSignalSpy bReceives(bChannel, &DataChannel::messageReceived);
        QSignalSpy aReceives(call.aChannel, &DataChannel::messageReceived);
        const QByteArray binary("\x00\x01packet\xff", 9);
        QVERIFY(call.aChannel->send(binary));
        QVERIFY(bChannel->send("pong"));
        QTRY_COMPARE_WITH_TIMEOUT(bReceives.count(), 1, kTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(aReceives.count(), 1, kTimeoutMs);
        QCOMPARE(bReceives.first().first().toByteArray(), binary);
        QCOMPARE(aReceives.first().first().toByteArray(), QByteArray("pong"));
    }

    // Removing a track asks for a renegotiation, after which the far side no longer has the track
    // and hears nothing of it.
    void removingATrackStopsItsSound() {
        Call call;
        call.start();
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(becomesLoud(call.b.heard));
        QSignalSpy aNegotiates(call.a.connection.get(), &PeerConnection::negotiationNeeded);
        QSignalSpy bLoses(call.b.connection.get(), &PeerConnection::remoteAudioTrackRemoved);
        const QString removedMid = call.aTrack->mid();
        call.a->removeLocalTrack(call.aTrack);
        QVERIFY(call.a->localTracks().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(aNegotiates.count() > 0, kTimeoutMs);
        QVERIFY_MEDIA(negotiate(*call.a.connection, *call.b.connection));
        QVERIFY(becomesSilent(call.b.heard));
        QCOMPARE(bLoses.count(), 1);
        QCOMPARE(bLoses.first().first().value<RemoteAudioTrack>().mid, removedMid);
        QCOMPARE(call.b->remoteAudioTracks(), QList<RemoteAudioTrack>());
        // B's own track still reaches A.
        verifyTone(call.a.heard, Call::kToneB, Call::kToneA);
    }
};

QTEST_GUILESS_MAIN(TestPeerConnection)
#include "tst_peer_connection.moc"
