/*
 * Runs two complete clients against a locally started service and media server and judges the
 * result by the sound each one receives. initTestCase() starts the service and finds the channel
 * id; the test then brings both callers into that channel. Each caller publishes a sine of its own
 * frequency, and its recorder collects the playback, whose spectrum must show the other's tone and
 * not its own. The service process is shared by the whole test class, while the callers live only
 * within the test.
 */
#include "audio_probe.h"
#include "client_fixture.h"
#include "voice/room/media/media_elements.h"
#include "voice/room/native_room_client.h"
#include "voice/voice_api.h"

#include <QSignalSpy>
#include <QTest>

using namespace zephrin;
using namespace zephrin::testing;
using namespace Qt::StringLiterals;

namespace {

// Milliseconds, granted to each wait separately rather than to the test as a whole.
constexpr int kWait = 30000;

// One user in a voice room through our own room client: signed in, admitted by the local
// service, connected to its media server, publishing a tone as his microphone, and recording what
// he hears.
struct Caller {
    // Declaration order matters: voice is built on client.api, and room, declared after heard, is
    // destroyed before the recorder that its playback sink writes to.
    ClientFixture client;
    VoiceApi voice{client.api};
    AudioRecorder heard;
    std::unique_ptr<NativeRoomClient> room;
    QString userId;

    // Only configures the room client; nothing connects until enter().
    Caller(const QUrl& origin, int toneHz)
        : client(origin) {
        NativeRoomSettings settings;
        settings.allowPlainLoopback = true;
        settings.localAddresses = {u"127.0.0.1"_s};
        settings.microphoneSource = u"audiotestsrc wave=sine volume=0.4 is-live=true freq=%1"_s.arg(toneHz);
        settings.playbackFrames = heard.sink();
        room =
            std::make_unique<NativeRoomClient>(RoomOptions{.dynacast = true, .audioMixing = true}, settings);
    }

    // Each step needs the one before: signing in permits the join, the join's grant supplies the
    // URL and token for connecting, and the track is created and published once connected. The
    // first failure returns false.
    bool enter(const QString& username, const QString& channelId) {
        if (!client.signIn(username))
            return false;
        // Kept because the other caller looks this one up in the room by user id.
        userId = client.tokens.readUser().value_or(QJsonObject()).value(u"id"_s).toString();
        const auto grant = QCoro::waitFor(voice.join(u"channel"_s, channelId));
        if (!grant)
            return false;
        const RoomStatus connected = QCoro::waitFor(room->connect(grant.value().url, grant.value().token));
        if (!connected) {
            qWarning() << "connect failed:" << connected.error().message;
            return false;
        }
        auto track = QCoro::waitFor(room->createMicrophoneTrack({}));
        if (!track)
            return false;
        const RoomStatus published = QCoro::waitFor(room->publishMicrophone(track.value(), {}));
        if (!published)
            qWarning() << "publish failed:" << published.error().message;
        return bool(published);
    }
};

} // namespace

// Our room client against the local media server: two users in one room hear each other.
class TestNativeRoomE2e : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalServiceProcess> m_service;
    QString m_lounge;

private slots:
    // Missing media elements skip the tests instead of failing them. A failed check here keeps the
    // test functions from running.
    void initTestCase() {
        const QStringList missing = missingMediaElements();
        if (!missing.isEmpty())
            QSKIP(qPrintable(u"GStreamer elements missing: "_s + missing.join(u", "_s)));
        m_service = std::make_unique<LocalServiceProcess>(
            QStringList{"--seed", "demo", "--media-server", QStringLiteral(ZEPHRIN_MEDIA_SERVER_SCRIPT)});
        QVERIFY2(m_service->start(), qPrintable(m_service->errorString()));
        ClientFixture probe(m_service->baseUrl());
        QVERIFY(probe.signIn(u"demo"_s));
        const QJsonArray servers = QCoro::waitFor(probe.api.get(u"/servers"_s)).value().toArray();
        QString community;
        for (const QJsonValue& s : servers) {
            if (s["name"_L1].toString() == u"Zephrin Community")
                community = s["id"_L1].toString();
        }
        for (const QJsonValue& c :
             QCoro::waitFor(probe.api.get(u"/servers/"_s + community + u"/channels"_s)).value().toArray()) {
            if (c["name"_L1].toString() == u"Lounge")
                m_lounge = c["id"_L1].toString();
        }
        // Stays empty when no channel called Lounge was found.
        QVERIFY(!m_lounge.isEmpty());
    }

    // Entering is sequential, so A is already publishing when B joins, and both orders of arrival
    // are covered: A sees a newcomer, B someone already present.
    void twoCallersHearEachOtherAndNotThemselves() {
        Caller a(m_service->baseUrl(), 440);
        Caller b(m_service->baseUrl(), 660);
        QVERIFY(a.enter(u"demo"_s, m_lounge));
        QVERIFY(b.enter(u"ayse.yilmaz"_s, m_lounge));

        // Each sees the other, by name, and gets his microphone.
        QTRY_VERIFY_WITH_TIMEOUT(a.room->remoteParticipant(b.userId).has_value(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(b.room->remoteParticipant(a.userId).has_value(), kWait);
        QCOMPARE(a.room->remoteParticipant(b.userId)->name, u"Ayşe Yılmaz"_s);
        QTRY_VERIFY_WITH_TIMEOUT(a.room->attachRemoteAudio(b.userId, TrackSource::Microphone), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(b.room->attachRemoteAudio(a.userId, TrackSource::Microphone), kWait);

        // A second of what each hears, once the tone has had time to arrive.
        constexpr std::size_t kSamples = 32768;
        // True when the expected tone dominates. The sample count must be a power of two for the
        // FFT; 32768 at 48 kHz gives bins of about 1.46 Hz, so the 5 Hz tolerance spans some three
        // bins. The RMS over the last 4800 samples (0.1 s) rejects silence, and 20 dB means a
        // tenfold amplitude over everything else and over the caller's own tone.
        const auto hears = [&](const Caller& caller, double expected, double own) {
            const std::vector<float> samples = caller.heard.latest(kSamples);
            if (samples.empty() || caller.heard.latestRms(4800) < 0.01)
                return false;
            const SpectrumPeak peak = findPeak(samples, own);
            return std::abs(peak.frequency - expected) <= 5 && peak.marginDb >= 20 && peak.otherBelowDb >= 20;
        };
        // Each retry analyses the newest samples, so silence or a broken start drops out of the
        // window.
        QTRY_VERIFY_WITH_TIMEOUT(hears(a, 660, 440), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(hears(b, 440, 660), kWait);

        // A leaves while B is still connected, so that B can observe the departure.
        QCoro::waitFor(a.room->disconnect());
        QTRY_VERIFY_WITH_TIMEOUT(!b.room->remoteParticipant(a.userId).has_value(), kWait);
        QCoro::waitFor(b.room->disconnect());
    }
};

QTEST_GUILESS_MAIN(TestNativeRoomE2e)
#include "tst_native_room_e2e.moc"
