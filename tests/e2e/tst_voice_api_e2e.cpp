/*
 * Runs a real service process seeded with demo data, logs in over HTTP and drives VoiceApi against
 * it, checking successful joins, refused joins and a group conversation call. The setup slot must
 * succeed first: it stores the session and looks up the channel ids that the later slots share
 * through members. Each coroutine is awaited with QCoro::waitFor, so the steps run strictly one
 * after another. The slots that join successfully also leave again, which keeps the seeded
 * presence the same for whatever runs next.
 */
#include "client_fixture.h"
#include "voice/voice_api.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QTest>

using namespace zephrin;
using namespace zephrin::testing;
using namespace Qt::StringLiterals;

// The voice endpoints as the client's VoiceApi sends and reads them, against the local service
// signed in as the demo user.
class TestVoiceApiE2e : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void channelJoinAndLeave();
    void refusedJoins_data();
    void refusedJoins();
    void conversationCall();

private:
    // A failed request and a body that is not an array both give an empty array, so idOf then
    // finds nothing and the caller's isEmpty check fails the test.
    QJsonArray getArray(const QString& path) {
        const ApiResult result = QCoro::waitFor(m_client->api.get(path));
        return result ? result.value().toArray() : QJsonArray();
    }
    // The id of the entry named `name` (or of type `type`) in a listing.
    static QString idOf(const QJsonArray& list, const QString& key, const QString& value) {
        // The first match wins, so a lookup by type such as "text" takes whichever entry the
        // service lists first. A missing key reads as an empty string and does not match a
        // non-empty value.
        for (const QJsonValue& entry : list) {
            if (entry[key].toString() == value)
                return entry["id"_L1].toString();
        }
        return {};
    }
    QStringList userIdsIn(const QList<VoiceParticipant>& list) {
        QStringList ids;
        for (const VoiceParticipant& p : list)
            ids.append(p.userId);
        return ids;
    }

    // Members are destroyed in reverse order: m_voice goes before the client whose api it was
    // built on, and the service process goes last.
    std::unique_ptr<LocalServiceProcess> m_service;
    std::unique_ptr<ClientFixture> m_client;
    std::unique_ptr<VoiceApi> m_voice;
    QString m_demoUserId;
    QString m_squad1; // a voice channel with three people in it
    QString m_textChannel;
};

void TestVoiceApiE2e::initTestCase() {
    m_service = std::make_unique<LocalServiceProcess>(QStringList{"--seed", "demo"});
    QVERIFY2(m_service->start(), qPrintable(m_service->errorString()));
    m_client = std::make_unique<ClientFixture>(m_service->baseUrl());
    const ApiResult login = QCoro::waitFor(m_client->api.post(
        u"/auth/login"_s, QJsonObject{{"identifier", "demo"}, {"password", "demo-password"}}));
    QVERIFY(login);
    const std::optional<SessionRecord> record = SessionRecord::fromJson(login.value().toObject());
    QVERIFY(record);
    // Must come before the listings and voice calls below, which are made as the demo user.
    m_client->tokens.storeSession(*record);
    m_demoUserId = record->user["id"_L1].toString();
    QVERIFY(!m_demoUserId.isEmpty());
    m_voice = std::make_unique<VoiceApi>(m_client->api);
    const QString server = idOf(getArray(u"/servers"_s), u"name"_s, u"Game Night"_s);
    QVERIFY(!server.isEmpty());
    const QJsonArray channels = getArray(u"/servers/"_s + server + u"/channels"_s);
    m_squad1 = idOf(channels, u"name"_s, u"Squad 1"_s);
    m_textChannel = idOf(channels, u"type"_s, u"text"_s);
    QVERIFY(!m_squad1.isEmpty() && !m_textChannel.isEmpty());
}

void TestVoiceApiE2e::channelJoinAndLeave() {
    const ApiOutcome<VoiceJoinGrant> joined = QCoro::waitFor(m_voice->join(u"channel"_s, m_squad1));
    QVERIFY(joined);
    const VoiceJoinGrant& grant = joined.value();
    QVERIFY(grant.url.isValid() && !grant.url.isEmpty());
    QVERIFY(!grant.token.isEmpty());
    QVERIFY(grant.canPublishMicrophone);
    // The exact count relies on the seed: three people are in Squad 1 before the join.
    QCOMPARE(grant.participants.size(), 3); // the others present, not the user
    QVERIFY(!userIdsIn(grant.participants).contains(m_demoUserId));
    for (const VoiceParticipant& p : grant.participants)
        QVERIFY2(!p.displayName.isEmpty() && !p.isMuted && !p.isSpeaking, qPrintable(p.userId));

    // Leaving twice is fine: the second finds nothing to leave.
    QVERIFY(QCoro::waitFor(m_voice->leave(u"channel"_s, m_squad1)));
    QVERIFY(QCoro::waitFor(m_voice->leave(u"channel"_s, m_squad1)));
}

void TestVoiceApiE2e::refusedJoins_data() {
    QTest::addColumn<QString>("channel"); // "text" for the text channel
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::newRow("text channel") << u"text"_s << 400 << u"voice.channel_type_invalid"_s;
    QTest::newRow("unknown channel") << u"no-such-channel"_s << 404 << u"voice.channel_not_found"_s;
}

void TestVoiceApiE2e::refusedJoins() {
    QFETCH(QString, channel);
    // The "text" row is swapped for the real id found during setup, expecting 400;
    // "no-such-channel" is sent unchanged, expecting 404.
    const QString id = channel == u"text" ? m_textChannel : channel;
    const ApiOutcome<VoiceJoinGrant> joined = QCoro::waitFor(m_voice->join(u"channel"_s, id));
    // Has to precede the error() reads, which only make sense on a failed outcome.
    QVERIFY(!joined);
    QTEST(joined.error().status, "status");
    QTEST(joined.error().code(), "code");
}

void TestVoiceApiE2e::conversationCall() {
    const QString group = idOf(getArray(u"/conversations"_s), u"type"_s, u"group"_s);
    QVERIFY(!group.isEmpty());

    const ApiOutcome<VoiceJoinGrant> joined = QCoro::waitFor(m_voice->join(u"conversation"_s, group));
    QVERIFY(joined);
    QVERIFY(!joined.value().canShareScreen);
    const auto present = QCoro::waitFor(m_voice->conversationParticipants(group));
    QVERIFY(present);
    // Unlike the join grant checked for channels, this listing includes the user, which proves the
    // join took effect.
    QVERIFY(userIdsIn(present.value()).contains(m_demoUserId));
    QVERIFY(QCoro::waitFor(m_voice->pingConversation(group)));

    QVERIFY(QCoro::waitFor(m_voice->leave(u"conversation"_s, group)));
    // The listing still succeeds after leaving; only the user's entry is gone.
    const auto after = QCoro::waitFor(m_voice->conversationParticipants(group));
    QVERIFY(after);
    QVERIFY(!userIdsIn(after.value()).contains(m_demoUserId));
    // An unknown conversation must give a failed outcome, not an empty list.
    QVERIFY(!QCoro::waitFor(m_voice->conversationParticipants(u"no-such-conversation"_s)));
}

QTEST_MAIN(TestVoiceApiE2e)
#include "tst_voice_api_e2e.moc"
