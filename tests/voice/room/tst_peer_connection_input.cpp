#include "peer_pair.h"

#include <QSignalSpy>
#include <QTest>

using namespace zephrin;
using namespace zephrin::testing;
using namespace Qt::StringLiterals;

namespace {

const QString kHostCandidate = u"candidate:1 1 UDP 2130706431 127.0.0.1 50000 typ host"_s;

// A real offer with one audio section (mid "audio0") and the ICE credentials that go with it.
SessionDescription offerFromAnotherPeer() {
    Peer sender;
    if (!sender.open() || !Call::addTone(sender, 440)) {
        return {};
    }
    const MediaResult<SessionDescription> offer = QCoro::waitFor(sender->createOffer());
    return offer ? offer.value() : SessionDescription{};
}

// A real offer without its ICE password.
QString offerWithoutIcePassword() {
    QString sdp = offerFromAnotherPeer().sdp;
    const qsizetype line = sdp.indexOf(u"a=ice-pwd:"_s);
    return sdp.remove(line, sdp.indexOf(u'\n', line) + 1 - line);
}

// A media section that names neither ICE credentials nor a DTLS fingerprint.
const QString kSectionWithoutSecurity =
    u"v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n"
    "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\nc=IN IP4 0.0.0.0\r\na=mid:audio0\r\n"
    "a=sendonly\r\na=rtpmap:111 OPUS/48000/2\r\n"_s;

} // namespace

class TestPeerConnectionInput : public QObject {
    Q_OBJECT

private slots:
    // Text that is no usable session description is refused, as an error, in either direction;
    // the connection keeps working and takes a proper offer afterwards.
    void malformedDescriptionIsRefused_data() {
        QTest::addColumn<QString>("sdp");
        QTest::addColumn<bool>("local");
        const QList<std::pair<const char*, QString>> texts{
            {"empty", QString()},
            {"not SDP", u"hello, this is not a session description"_s},
            {"binary junk", QString::fromLatin1("\x01\x02v=0\xff\xfe", 7)},
            {"no media section", u"v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n"_s},
            {"no ICE credentials or fingerprint", kSectionWithoutSecurity},
            {"no ICE password", offerWithoutIcePassword()},
        };
        for (const auto& [name, sdp] : texts) {
            QTest::addRow("remote, %s", name) << sdp << false;
            QTest::addRow("local, %s", name) << sdp << true;
        }
    }

    void malformedDescriptionIsRefused() {
        QFETCH(QString, sdp);
        QFETCH(bool, local);
        Peer peer;
        QVERIFY_MEDIA(peer.open());
        const SessionDescription description{SdpType::Offer, sdp};
        const MediaStatus applied = QCoro::waitFor(local ? peer->setLocalDescription(description)
                                                         : peer->setRemoteDescription(description));
        QVERIFY(!applied);
        QVERIFY(!applied.error().message.isEmpty());
        QCOMPARE(local ? peer->localSdp() : peer->remoteSdp(), QString());

        QVERIFY_MEDIA(QCoro::waitFor(peer->setRemoteDescription(offerFromAnotherPeer())));
        QVERIFY_MEDIA(QCoro::waitFor(peer->createAnswer()));
    }

    // An answer with no offer before it is refused by webrtcbin, and the refusal arrives as a value.
    void answerWithoutAnOfferIsRefused_data() {
        QTest::addColumn<bool>("local");
        QTest::newRow("remote") << false;
        QTest::newRow("local") << true;
    }

    void answerWithoutAnOfferIsRefused() {
        QFETCH(bool, local);
        Peer peer;
        QVERIFY_MEDIA(peer.open());
        SessionDescription answer = offerFromAnotherPeer();
        answer.type = SdpType::Answer;
        const MediaStatus applied =
            QCoro::waitFor(local ? peer->setLocalDescription(answer) : peer->setRemoteDescription(answer));
        QVERIFY(!applied);
        QVERIFY(!applied.error().message.isEmpty());
    }

    // With a remote description in place, a candidate that does not parse, or names no section of
    // it, is refused; a good one is taken.
    void candidateIsChecked_data() {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("mid");
        QTest::addColumn<bool>("taken");
        QTest::newRow("garbage") << u"garbage"_s << 0 << u"audio0"_s << false;
        QTest::newRow("no fields") << u"candidate:"_s << 0 << u"audio0"_s << false;
        QTest::newRow("no port") << u"candidate:1 1 UDP 2130706431 127.0.0.1 typ host"_s << 0 << u"audio0"_s
                                 << false;
        QTest::newRow("unknown type")
            << u"candidate:1 1 UDP 2130706431 127.0.0.1 50000 typ nonsense"_s << 0 << u"audio0"_s << false;
        QTest::newRow("a host name for an address")
            << u"candidate:1 1 UDP 2130706431 peer.invalid 50000 typ host"_s << 0 << u"audio0"_s << false;
        QTest::newRow("unknown mid") << kHostCandidate << 0 << u"video9"_s << false;
        QTest::newRow("index past the sections") << kHostCandidate << 3 << QString() << false;
        QTest::newRow("neither index nor mid") << kHostCandidate << -1 << QString() << false;
        QTest::newRow("by mid") << kHostCandidate << -1 << u"audio0"_s << true;
        QTest::newRow("by index") << kHostCandidate << 0 << QString() << true;
        QTest::newRow("with the attribute's a=") << u"a="_s + kHostCandidate << 0 << QString() << true;
        QTest::newRow("end of candidates") << QString() << -1 << QString() << true;
    }

    void candidateIsChecked() {
        QFETCH(QString, candidate);
        QFETCH(int, index);
        QFETCH(QString, mid);
        QFETCH(bool, taken);
        Peer peer;
        QVERIFY_MEDIA(peer.open());
        QVERIFY_MEDIA(QCoro::waitFor(peer->setRemoteDescription(offerFromAnotherPeer())));
        const MediaStatus added = peer->addIceCandidate({candidate, index, mid});
        QCOMPARE(bool(added), taken);
        if (!taken) {
            QVERIFY(!added.error().message.isEmpty());
        }
    }

    // Before any remote description a candidate that parses waits for one; one that does not is
    // refused at once.
    void candidateBeforeTheRemoteDescription() {
        Peer peer;
        QVERIFY_MEDIA(peer.open());
        QVERIFY(!peer->addIceCandidate({u"candidate:"_s, 0, u"audio0"_s}));
        QVERIFY_MEDIA(peer->addIceCandidate({kHostCandidate, 0, u"audio0"_s}));
        // One that names no section of the description that comes is dropped then, with a warning.
        QVERIFY_MEDIA(peer->addIceCandidate({kHostCandidate, 5, QString()}));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"dropped.*names no media section"_s));
        QVERIFY_MEDIA(QCoro::waitFor(peer->setRemoteDescription(offerFromAnotherPeer())));
    }

    // A source or sink that cannot work is refused when the track or connection is made.
    void unusableMediaIsRefused_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<MediaKind>("kind");
        QTest::newRow("no such element") << u"nosuchelement"_s << MediaKind::Audio;
        QTest::newRow("video for audio") << u"videotestsrc is-live=true"_s << MediaKind::Audio;
        QTest::newRow("a sink") << u"fakesink"_s << MediaKind::Audio;
        QTest::newRow("a broken description") << u"audiotestsrc !"_s << MediaKind::Audio;
        QTest::newRow("video, not sent yet") << u"videotestsrc is-live=true"_s << MediaKind::Video;
    }

    void unusableMediaIsRefused() {
        QFETCH(QString, source);
        QFETCH(MediaKind, kind);
        Peer peer;
        QVERIFY_MEDIA(peer.open());
        const MediaResult<LocalTrack*> track = peer->addLocalTrack({kind, source, {}});
        QVERIFY(!track);
        QVERIFY(!track.error().message.isEmpty());
        QVERIFY(peer->localTracks().isEmpty());
    }

    void unusableSetupIsRefused_data() {
        QTest::addColumn<QString>("playbackSink");
        QTest::addColumn<QStringList>("localAddresses");
        QTest::newRow("no such sink") << u"nosuchsink"_s << QStringList();
        QTest::newRow("a source for a sink") << u"audiotestsrc"_s << QStringList();
        QTest::newRow("not an address") << u"fakesink"_s << QStringList{u"localhost:80"_s};
    }

    void unusableSetupIsRefused() {
        QFETCH(QString, playbackSink);
        QFETCH(QStringList, localAddresses);
        PeerConnectionSetup setup;
        setup.playbackSink = playbackSink;
        setup.localAddresses = localAddresses;
        const MediaResult<std::unique_ptr<PeerConnection>> created = PeerConnection::create(setup);
        QVERIFY(!created);
        QVERIFY(!created.error().message.isEmpty());
    }

    // After close() every operation is refused and both states say closed.
    void closedConnectionRefusesEverything() {
        Peer peer;
        QVERIFY_MEDIA(peer.open());
        QSignalSpy iceStates(peer.connection.get(), &PeerConnection::iceConnectionStateChanged);
        QSignalSpy states(peer.connection.get(), &PeerConnection::connectionStateChanged);
        peer->close();
        QCOMPARE(peer->iceConnectionState(), IceConnectionState::Closed);
        QCOMPARE(peer->connectionState(), PeerConnectionState::Closed);
        QCOMPARE(iceStates.count(), 1);
        QCOMPARE(states.count(), 1);

        QVERIFY(!QCoro::waitFor(peer->createOffer()));
        QVERIFY(!QCoro::waitFor(peer->createAnswer()));
        QVERIFY(!QCoro::waitFor(peer->setRemoteDescription(offerFromAnotherPeer())));
        QVERIFY(!peer->addIceCandidate({kHostCandidate, 0, QString()}));
        QVERIFY(!peer->addLocalTrack({MediaKind::Audio, toneSource(440), {}}));
        QVERIFY(!peer->createDataChannel({u"_reliable"_s, true, {}}));
    }

    // A connection that goes while an operation is under way still ends that operation.
    void destroyedConnectionEndsItsOperation() {
        Peer peer;
        QVERIFY_MEDIA(peer.open());
        QVERIFY(Call::addTone(peer, 440));
        QCoro::Task<MediaResult<SessionDescription>> offer = peer->createOffer();
        peer.connection.reset();
        QCoro::waitFor(offer); // returns: whatever webrtcbin managed, the task does not hang
    }
};

QTEST_GUILESS_MAIN(TestPeerConnectionInput)
#include "tst_peer_connection_input.moc"
