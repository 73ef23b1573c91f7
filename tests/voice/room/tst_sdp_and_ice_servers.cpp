#include "voice/room/media/ice_servers.h"
#include "voice/room/media/sdp_sections.h"

#include <QTest>

using namespace zephrin;
using namespace Qt::StringLiterals;

namespace {

// An SFU's offer to a subscriber, trimmed: a data section, an audio section with a media-level
// msid, one with only per-source msids, and one that was rejected.
const QString kOffer = u"v=0\r\n"
                       "o=- 1 2 IN IP4 127.0.0.1\r\n"
                       "s=-\r\n"
                       "t=0 0\r\n"
                       "a=group:BUNDLE 0 1 2 3\r\n"
                       "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n"
                       "a=mid:0\r\n"
                       "m=audio 9 UDP/TLS/RTP/SAVPF 111 0\r\n"
                       "a=mid:1\r\n"
                       "a=sendonly\r\n"
                       "a=msid:PA_alice|TR_mic TR_mic\r\n"
                       "a=rtpmap:111 opus/48000/2\r\n"
                       "a=rtpmap:0 PCMU/8000\r\n"
                       "m=audio 9 UDP/TLS/RTP/SAVPF 109\r\n"
                       "a=mid:2\r\n"
                       "a=rtpmap:109 OPUS/48000/2\r\n"
                       "a=ssrc:42 cname:bob\r\n"
                       "a=ssrc:42 msid:PA_bob TR_screen\r\n"
                       "m=audio 0 UDP/TLS/RTP/SAVPF 111\r\n"
                       "a=mid:3\r\n"
                       "a=recvonly\r\n"_s;

} // namespace

class TestSdpAndIceServers : public QObject {
    Q_OBJECT

private slots:
    void sectionsOfAnOffer() {
        const SdpSections sections(kOffer);
        QCOMPARE(sections.sections().size(), 4);
        QCOMPARE(sections.indexOfMid(u"2"_s), 2);
        QCOMPARE(sections.indexOfMid(u"9"_s), -1);
        QCOMPARE(sections.indexOfMid(QString()), -1);
        QCOMPARE(sections.midAt(1), u"1"_s);
        QCOMPARE(sections.midAt(4), QString());
        QCOMPARE(sections.midAt(-1), QString());

        const SdpSections::Section& data = sections.sections()[0];
        QCOMPARE(data.kind, u"application"_s);
        QCOMPARE(data.opusPayloadType, -1);
        QVERIFY(data.authorSends); // no direction: sendrecv

        const SdpSections::Section* microphone = sections.sectionWithMid(u"1"_s);
        QVERIFY(microphone);
        QCOMPARE(microphone->streamId, u"PA_alice|TR_mic"_s);
        QCOMPARE(microphone->trackId, u"TR_mic"_s);
        QCOMPARE(microphone->opusPayloadType, 111);
        QVERIFY(microphone->authorSends);

        const SdpSections::Section* screen = sections.sectionWithMid(u"2"_s);
        QCOMPARE(screen->streamId, u"PA_bob"_s);
        QCOMPARE(screen->trackId, u"TR_screen"_s);
        QCOMPARE(screen->opusPayloadType, 109); // the encoding name in any case

        const SdpSections::Section* rejected = sections.sectionWithMid(u"3"_s);
        QVERIFY(!rejected->authorSends);
    }

    // Line ends may be bare; a direction that does not send, or a rejected port, means silence.
    void directionOfASection_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<bool>("sends");
        QTest::newRow("sendrecv by default") << u"m=audio 9 RTP/SAVPF 111\na=mid:a\n"_s << true;
        QTest::newRow("sendonly") << u"m=audio 9 RTP/SAVPF 111\na=sendonly\n"_s << true;
        QTest::newRow("recvonly") << u"m=audio 9 RTP/SAVPF 111\na=recvonly\n"_s << false;
        QTest::newRow("inactive") << u"m=audio 9 RTP/SAVPF 111\r\na=inactive\r\n"_s << false;
        QTest::newRow("rejected") << u"m=audio 0 RTP/SAVPF 111\na=sendonly\n"_s << false;
    }

    void directionOfASection() {
        QFETCH(QString, section);
        QFETCH(bool, sends);
        const SdpSections sections(u"v=0\n"_s + section);
        QCOMPARE(sections.sections().size(), 1);
        QCOMPARE(sections.sections()[0].authorSends, sends);
    }

    // Signalling carries the type by name.
    void sdpTypeNames() {
        for (SdpType type : {SdpType::Offer, SdpType::Answer, SdpType::ProvisionalAnswer}) {
            QCOMPARE(sdpTypeFromName(sdpTypeName(type)), std::optional<SdpType>(type));
        }
        QCOMPARE(sdpTypeName(SdpType::ProvisionalAnswer), u"pranswer"_s);
        QCOMPARE(sdpTypeFromName(u"rollback"_s), std::nullopt);
        QCOMPARE(sdpTypeFromName(u"Offer"_s), std::nullopt);
    }

    void iceServersForWebrtcbin_data() {
        QTest::addColumn<QList<IceServer>>("servers");
        QTest::addColumn<WebrtcbinIceServers>("expected");
        QTest::newRow("none") << QList<IceServer>() << WebrtcbinIceServers{};
        QTest::newRow("the first STUN server wins")
            << QList<IceServer>{{{u"stun:stun.example.org:3478"_s, u"stun:other.example.org"_s}, {}, {}}}
            << WebrtcbinIceServers{u"stun://stun.example.org:3478"_s, {}, {}};
        QTest::newRow("TURN with credentials, escaped")
            << QList<IceServer>{{{u"turn:turn.example.org:3478?transport=udp"_s,
                                  u"turns:turn.example.org:443"_s},
                                 u"user:1700000000"_s,
                                 u"p@ss/word"_s}}
            << WebrtcbinIceServers{
                   {},
                   {u"turn://user%3A1700000000:p%40ss%2Fword@turn.example.org:3478?transport=udp"_s,
                    u"turns://user%3A1700000000:p%40ss%2Fword@turn.example.org:443"_s},
                   {}};
        QTest::newRow("TURN without credentials")
            << QList<IceServer>{{{u"TURN:turn.example.org"_s}, {}, {}}}
            << WebrtcbinIceServers{{}, {u"turn://turn.example.org"_s}, {}};
        QTest::newRow("what webrtcbin cannot use is set aside")
            << QList<IceServer>{{{u"stuns:stun.example.org"_s, u"https://example.org"_s, u"turn:"_s,
                                  u"nonsense"_s},
                                 {},
                                 {}}}
            << WebrtcbinIceServers{
                   {},
                   {},
                   {u"stuns:stun.example.org"_s, u"https://example.org"_s, u"turn:"_s, u"nonsense"_s}};
    }

    void iceServersForWebrtcbin() {
        QFETCH(QList<IceServer>, servers);
        QFETCH(WebrtcbinIceServers, expected);
        const WebrtcbinIceServers converted = webrtcbinIceServers(servers);
        QCOMPARE(converted.stunServer, expected.stunServer);
        QCOMPARE(converted.turnServers, expected.turnServers);
        QCOMPARE(converted.ignored, expected.ignored);
    }
};

Q_DECLARE_METATYPE(zephrin::IceServer)
Q_DECLARE_METATYPE(zephrin::WebrtcbinIceServers)

QTEST_GUILESS_MAIN(TestSdpAndIceServers)
#include "tst_sdp_and_ice_servers.moc"
