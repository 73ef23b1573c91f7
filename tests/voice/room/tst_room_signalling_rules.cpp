/*
 * Checks the address and retry rules without a network or a clock. One group of tests builds
 * signalling URLs from a server address and join parameters, then looks at the part fit for a log
 * and at the query separately. The validate probe is derived from such a finished URL, so it
 * inherits the query. The other group drives the reconnect policy by passing in the elapsed time
 * itself, which lets ten seconds of retries run at once.
 */
#include "voice/room/reconnect_policy.h"
#include "voice/room/signal_url.h"

#include <QTest>
#include <QUrlQuery>

using namespace zephrin;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The rules the room client follows before any byte goes out: which signalling addresses it will
// open and what it sends in them, and how it retries a lost connection.
class TestRoomSignallingRules : public QObject {
    Q_OBJECT

private slots:
    void signalAddresses_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("development");
        QTest::addColumn<QString>("expected"); // without the query; empty when refused
        QTest::newRow("wss") << u"wss://media.example.com"_s << false << u"wss://media.example.com/rtc"_s;
        // The trailing slash of the base path must not double: "/media/" becomes "/media/rtc".
        QTest::newRow("wss with a base path")
            << u"wss://example.com/media/"_s << false << u"wss://example.com/media/rtc"_s;
        QTest::newRow("ws to loopback, development")
            << u"ws://127.0.0.1:7880"_s << true << u"ws://127.0.0.1:7880/rtc"_s;
        QTest::newRow("ws to localhost, development")
            << u"ws://localhost:7880"_s << true << u"ws://localhost:7880/rtc"_s;
        // Same address as an accepted row above; the development flag alone makes the difference.
        QTest::newRow("ws to loopback, release") << u"ws://127.0.0.1:7880"_s << false << QString();
        QTest::newRow("ws to another host") << u"ws://media.example.com"_s << true << QString();
        QTest::newRow("ws to a host named like loopback")
            << u"ws://127.0.0.1.example.com"_s << true << QString();
        QTest::newRow("https") << u"https://media.example.com"_s << true << QString();
        QTest::newRow("no host") << u"wss:///rtc"_s << true << QString();
        QTest::newRow("not a URL") << u"::"_s << true << QString();
    }
    void signalAddresses() {
        QFETCH(QString, server);
        QFETCH(bool, development);
        QFETCH(QString, expected);
        // A token is given in every row because its absence is a reason for refusal too, which
        // would hide whether the address was judged correctly.
        const auto url = signalUrl(QUrl(server), {.token = u"t"_s}, development);
        QCOMPARE(url.ok(), !expected.isEmpty());
        if (url)
            QCOMPARE(signalUrlForLog(url.value()), expected);
        else
            QVERIFY(!url.error().isEmpty());
    }

    void theJoinParametersRideInTheQuery() {
        // The characters '+', '/' and '=' have meanings of their own in a query, so the token
        // shows whether it comes through escaping unchanged.
        const QString token = u"header.pay+load/=.sig"_s;
        // The server address brings its own query and fragment; neither may survive into the
        // signalling URL.
        const auto url = signalUrl(QUrl(u"wss://media.example.com?stale=1#x"_s), {.token = token}, false);
        QVERIFY(url);
        const QUrlQuery query(url.value());
        QCOMPARE(query.queryItemValue(u"access_token"_s, QUrl::FullyDecoded), token);
        QCOMPARE(query.queryItemValue(u"auto_subscribe"_s), u"1"_s);
        QCOMPARE(query.queryItemValue(u"protocol"_s), QString::number(kSignalProtocolVersion));
        QCOMPARE(query.queryItemValue(u"sdk"_s), u"cpp"_s);
        QVERIFY(!query.hasQueryItem(u"stale"_s));
        QVERIFY(!query.hasQueryItem(u"reconnect"_s));
        QVERIFY(url.value().fragment().isEmpty());
        // What a log may show holds no part of the token.
        QVERIFY(!signalUrlForLog(url.value()).contains(u"sig"_s));

        // A participant sid turns the join into a resume, which adds "reconnect" and "sid" to the
        // query.
        const auto resumed = signalUrl(QUrl(u"wss://media.example.com"_s),
                                       {.token = token, .resumeParticipantSid = u"PA_1"_s}, false);
        QVERIFY(resumed);
        const QUrlQuery resumeQuery(resumed.value());
        QCOMPARE(resumeQuery.queryItemValue(u"reconnect"_s), u"1"_s);
        QCOMPARE(resumeQuery.queryItemValue(u"sid"_s), u"PA_1"_s);
    }

    // The address is one that is accepted with a token, so the refusal can come from the missing
    // token alone.
    void aRoomNeedsItsToken() { QVERIFY(!signalUrl(QUrl(u"wss://media.example.com"_s), {}, false)); }

    void theValidateProbeUsesHttp_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("expected");
        QTest::newRow("wss") << u"wss://media.example.com"_s << u"https://media.example.com/rtc/validate"_s;
        QTest::newRow("ws") << u"ws://127.0.0.1:7880"_s << u"http://127.0.0.1:7880/rtc/validate"_s;
    }
    void theValidateProbeUsesHttp() {
        QFETCH(QString, server);
        QFETCH(QString, expected);
        // Development is on for both rows, as the ws one would be refused without it.
        const auto url = signalUrl(QUrl(server), {.token = u"t"_s}, true);
        QVERIFY(url);
        // Swaps the scheme for its HTTP counterpart and extends the path, but keeps the query, so
        // the probe presents the same token as the connection.
        const QUrl probe = signalValidateUrl(url.value());
        QCOMPARE(signalUrlForLog(probe), expected);
        QCOMPARE(QUrlQuery(probe).queryItemValue(u"access_token"_s), u"t"_s);
    }

    // Resumes while they fit in the window, one full rejoin, then nothing.
    void aLostConnectionIsRetriedForAboutTenSeconds() {
        ReconnectPolicy policy;
        ReconnectPolicy::Duration elapsed{0};
        QList<qint64> resumeDelays;
        std::optional<ReconnectPolicy::Attempt> attempt;
        // Stops at the first answer that is not a resume and leaves it in attempt, where the
        // checks after the loop read it.
        while ((attempt = policy.next(elapsed)) && attempt->kind == ReconnectPolicy::Kind::Resume) {
            resumeDelays.append(attempt->delay.count());
            elapsed += attempt->delay + 100ms; // each failed try takes a little
        }
        // The delays are 300 ms times 0, 1, 4, 9 and 16. With 100 ms per failed try, elapsed goes
        // 100, 500, 1800, 4600 and 9500 ms, at which point the policy stops offering resumes.
        QCOMPARE(resumeDelays, (QList<qint64>{0, 300, 1200, 2700, 4800}));
        QVERIFY(elapsed <= ReconnectPolicy::kResumeWindow + 1s);
        QVERIFY(attempt);
        QCOMPARE(attempt->kind, ReconnectPolicy::Kind::FullRejoin);
        // The full rejoin is offered once: asking again at the same elapsed time yields nothing,
        // which tells the caller to give up.
        QVERIFY(!policy.next(elapsed));

        // Back in the room: the next loss gets the whole sequence again.
        policy.reset();
        // Elapsed time belongs to the caller, so it has to start from zero again along with the
        // reset.
        attempt = policy.next(0ms);
        QVERIFY(attempt);
        QCOMPARE(attempt->kind, ReconnectPolicy::Kind::Resume);
        QCOMPARE(attempt->delay, 0ms);
    }

    // The window is measured from the loss, not from the first attempt: at 12 s even a policy that
    // has not yet tried anything skips the resumes.
    void aLossNoticedLateGoesStraightToTheRejoin() {
        ReconnectPolicy policy;
        const auto attempt = policy.next(12s);
        QVERIFY(attempt);
        QCOMPARE(attempt->kind, ReconnectPolicy::Kind::FullRejoin);
    }
};

QTEST_GUILESS_MAIN(TestRoomSignallingRules)
#include "tst_room_signalling_rules.moc"
