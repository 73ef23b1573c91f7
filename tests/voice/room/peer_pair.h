#pragma once

#include "audio_probe.h"
#include "voice/room/media/peer_connection.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

// Verifies that a MediaStatus or MediaResult is done, naming its error otherwise.
#define QVERIFY_MEDIA(expression)                                                                            \
    do {                                                                                                     \
        const auto outcome_ = (expression);                                                                  \
        QVERIFY2(outcome_, outcome_ ? "" : qPrintable(outcome_.error().message));                            \
    } while (false)

namespace zephrin::testing {

// A quiet tone, so that a volume of 2 stays clear of full scale.
inline QString toneSource(int hz) {
    return QStringLiteral("audiotestsrc is-live=true volume=0.25 freq=%1").arg(hz);
}

// One side: a peer connection on loopback whose mixed playback goes to `heard`.
struct Peer {
    AudioRecorder heard;
    std::unique_ptr<PeerConnection> connection;

    MediaStatus open() {
        PeerConnectionSetup setup;
        setup.localAddresses = {QStringLiteral("127.0.0.1")};
        setup.playbackFrames = heard.sink();
        MediaResult<std::unique_ptr<PeerConnection>> created = PeerConnection::create(setup);
        if (!created) {
            return created.error();
        }
        connection = std::move(created).value();
        return {};
    }
    PeerConnection* operator->() const { return connection.get(); }
};

// Each side's candidates go straight to the other, as signalling would carry them; a candidate
// the other side refuses is recorded.
inline void exchangeCandidates(PeerConnection& a, PeerConnection& b, QStringList& refused) {
    const auto carry = [&refused](PeerConnection& to) {
        return [&to, &refused](const IceCandidate& candidate) {
            if (MediaStatus added = to.addIceCandidate(candidate); !added) {
                refused << added.error().message;
            }
        };
    };
    QObject::connect(&a, &PeerConnection::localIceCandidate, &b, carry(b));
    QObject::connect(&b, &PeerConnection::localIceCandidate, &a, carry(a));
}

// One offer/answer round; the first failure, or done.
inline MediaStatus negotiate(PeerConnection& offerer, PeerConnection& answerer) {
    MediaResult<SessionDescription> offer = QCoro::waitFor(offerer.createOffer());
    if (!offer) {
        return offer.error();
    }
    if (MediaStatus set = QCoro::waitFor(offerer.setLocalDescription(offer.value())); !set) {
        return set;
    }
    if (MediaStatus set = QCoro::waitFor(answerer.setRemoteDescription(offer.value())); !set) {
        return set;
    }
    MediaResult<SessionDescription> answer = QCoro::waitFor(answerer.createAnswer());
    if (!answer) {
        return answer.error();
    }
    if (MediaStatus set = QCoro::waitFor(answerer.setLocalDescription(answer.value())); !set) {
        return set;
    }
    return QCoro::waitFor(offerer.setRemoteDescription(answer.value()));
}

// A and B on loopback, each sending a tone to the other: A offers its track (and its data
// channels), B answers; then B adds its track and offers it in a second round, as its
// negotiationNeeded asks. (An answering webrtcbin 1.22 would take over an unassociated send-only
// transceiver of its own for the offer's section and answer "inactive"; JSEP would not. So a
// side adds its tracks when it is about to offer.)
struct Call {
    static constexpr int kToneA = 440;
    static constexpr int kToneB = 660;

    Peer a;
    Peer b;
    LocalTrack* aTrack = nullptr;
    LocalTrack* bTrack = nullptr;
    DataChannel* aChannel = nullptr;
    // Channels A opened, as B announced them.
    QList<DataChannel*> bChannels;
    QStringList refusedCandidates;

    // Fails the running test when the call does not come up.
    void start(bool withDataChannel = false) {
        for (Peer* peer : {&a, &b}) {
            const MediaStatus opened = peer->open();
            QVERIFY2(opened, opened ? "" : qPrintable(opened.error().message));
        }
        exchangeCandidates(*a.connection, *b.connection, refusedCandidates);
        QObject::connect(b.connection.get(), &PeerConnection::remoteDataChannelAdded,
                         [this](DataChannel* channel) { bChannels << channel; });
        if (withDataChannel) {
            MediaResult<DataChannel*> channel = a->createDataChannel({QStringLiteral("_reliable"), true, {}});
            QVERIFY2(channel, channel ? "" : qPrintable(channel.error().message));
            aChannel = channel.value();
        }
        aTrack = addTone(a, kToneA);
        QVERIFY(aTrack);
        QSignalSpy aHears(a.connection.get(), &PeerConnection::remoteAudioTrackAdded);
        QSignalSpy bHears(b.connection.get(), &PeerConnection::remoteAudioTrackAdded);
        QSignalSpy bNeedsNegotiation(b.connection.get(), &PeerConnection::negotiationNeeded);
        MediaStatus negotiated = negotiate(*a.connection, *b.connection);
        QVERIFY2(negotiated, negotiated ? "" : qPrintable(negotiated.error().message));

        bTrack = addTone(b, kToneB);
        QVERIFY(bTrack);
        QTRY_VERIFY_WITH_TIMEOUT(bNeedsNegotiation.count() > 0, 10000);
        negotiated = negotiate(*b.connection, *a.connection);
        QVERIFY2(negotiated, negotiated ? "" : qPrintable(negotiated.error().message));

        QTRY_COMPARE_WITH_TIMEOUT(a->connectionState(), PeerConnectionState::Connected, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(b->connectionState(), PeerConnectionState::Connected, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(bHears.count(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(aHears.count(), 1, 20000);
        QCOMPARE(refusedCandidates, QStringList());
    }

    static LocalTrack* addTone(Peer& peer, int hz) {
        MediaResult<LocalTrack*> track = peer->addLocalTrack({MediaKind::Audio, toneSource(hz), {}});
        if (!track) {
            qWarning() << track.error().message;
            return nullptr;
        }
        return track.value();
    }
};

} // namespace zephrin::testing
