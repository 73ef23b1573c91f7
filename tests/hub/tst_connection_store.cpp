/*
 * Checks the state the client keeps about its hub connection: status, latency and who is typing
 * where. The ping indicator is tested both as a plain function and through ConnectionStore, which
 * must agree. The typing tests cover how entries are replaced and cleared. The last one joins the
 * store to TypingTimers, whose callback removes an entry once its lifetime has passed without a
 * new event.
 */
#include "hub/connection_status.h"
#include "hub/connection_store.h"
#include "hub/typing_timers.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace zephrin;
using namespace std::chrono_literals;

// Lets QtTest hold the enum in a data column. It has to stand outside the class, at global scope,
// before the type's first use there.
Q_DECLARE_METATYPE(zephrin::ConnectionStatus)

class TestConnectionStore : public QObject {
    Q_OBJECT

private slots:
    // The rows sit on both sides of each limit: up to 80 ms gives four bars, up to 140 three, up
    // to 220 two, and anything slower one. The status is looked at first, so a disconnected client
    // with a 40 ms reading still looks offline and does not show the number.
    void pingIndicator_data() {
        QTest::addColumn<ConnectionStatus>("status");
        QTest::addColumn<int>("latency"); // -1: none measured
        QTest::addColumn<int>("bars");
        QTest::addColumn<QString>("look");
        QTest::addColumn<QString>("tooltip");
        const auto connected = ConnectionStatus::Connected;
        QTest::newRow("disconnected") << ConnectionStatus::Disconnected << 40 << 4 << "offline"
                                      << "Ping • bağlantı yok";
        QTest::newRow("error") << ConnectionStatus::Error << -1 << 4 << "offline"
                               << "Ping • bağlantı yok";
        QTest::newRow("connecting") << ConnectionStatus::Connecting << 40 << 0 << "neutral"
                                    << "Ping • bağlanıyor";
        // Connected without a measurement gets three bars and a bare label. It differs from 0 ms,
        // which is a real reading and earns four.
        QTest::newRow("no latency") << connected << -1 << 3 << "online"
                                    << "Ping";
        QTest::newRow("0 ms") << connected << 0 << 4 << "online"
                              << "Ping • 0 ms";
        QTest::newRow("80 ms") << connected << 80 << 4 << "online"
                               << "Ping • 80 ms";
        QTest::newRow("81 ms") << connected << 81 << 3 << "online"
                               << "Ping • 81 ms";
        QTest::newRow("140 ms") << connected << 140 << 3 << "online"
                                << "Ping • 140 ms";
        QTest::newRow("141 ms") << connected << 141 << 2 << "online"
                                << "Ping • 141 ms";
        QTest::newRow("220 ms") << connected << 220 << 2 << "online"
                                << "Ping • 220 ms";
        QTest::newRow("221 ms") << connected << 221 << 1 << "online"
                                << "Ping • 221 ms";
        QTest::newRow("5 s") << connected << 5000 << 1 << "online"
                             << "Ping • 5000 ms";
    }
    void pingIndicator() {
        QFETCH(ConnectionStatus, status);
        QFETCH(int, latency);
        QFETCH(int, bars);
        QFETCH(QString, look);
        QFETCH(QString, tooltip);
        const auto shown = pingIndicatorFor(status, latency < 0 ? std::nullopt : std::optional<int>(latency));
        // The extra parentheses keep the commas in the braces from being read as further macro
        // arguments.
        QCOMPARE(shown, (PingIndicatorLook{bars, look, tooltip}));

        // The same input now goes through the store's setters, which checks that it derives its
        // bars and tooltip by the same rules.
        ConnectionStore store;
        store.setStatus(status);
        store.setLatency(latency < 0 ? std::nullopt : std::optional<int>(latency));
        QCOMPARE(store.pingBars(), bars);
        QCOMPARE(store.pingTooltip(), tooltip);
    }

    void setTypingReplacesTheUsersEntryAndPutsItLast() {
        ConnectionStore store;
        QSignalSpy changed(&store, &ConnectionStore::typingChanged);
        store.setTyping("c1", {"c1", "u1", "ayse", "Ayşe"});
        store.setTyping("c1", {"c1", "u2", "mehmet", "Mehmet"});
        // The third event is for u1 again. The old entry goes and the new one is appended, so c1
        // changes from u1, u2 to u2, u1 with the new display name.
        store.setTyping("c1", {"c1", "u1", "ayse", "Ayşe Y."});
        store.setTyping("c2", {"c2", "u3", "elif", "Elif"});
        QCOMPARE(changed.size(), 4);
        const auto c1 = store.typingIn("c1");
        QCOMPARE(c1.size(), 2);
        QCOMPARE(c1.at(0).userId, QStringLiteral("u2"));
        QCOMPARE(c1.at(1).displayName, QStringLiteral("Ayşe Y."));
        QCOMPARE(store.typingList("c2").first().toMap().value("username").toString(), QStringLiteral("elif"));

        store.clearTyping("c1", "u2");
        store.clearTyping("c1", "nobody"); // no change, no signal
        QCOMPARE(changed.size(), 5);
        store.clearTyping("c2", "u3");
        // Removing the last entry also removes the channel's key, so no empty lists gather in the
        // map.
        QVERIFY(!store.typing().contains("c2"));
    }

    void resetReturnsToTheStartingState() {
        ConnectionStore store;
        store.setStatus(ConnectionStatus::Connected);
        store.setLatency(42);
        store.setTyping("c1", {"c1", "u1", "a", "A"});
        // Each of the three values was moved away from its default first, so a field missed by the
        // reset would show.
        store.reset();
        QCOMPARE(store.statusText(), QStringLiteral("disconnected"));
        QVERIFY(!store.latencyMs());
        QVERIFY(store.typing().isEmpty());
    }

    // Two events 2 s apart keep one entry, which goes 3 s after the second: scaled down 20 times.
    void typingExpiresAfterTheLastEvent() {
        ConnectionStore store;
        // The callback uses the store by reference, so the timers are declared after it and
        // destroyed before it.
        TypingTimers timers(
            150ms, [&](const QString& scope, const QString& user) { store.clearTyping(scope, user); });
        const auto typed = [&] {
            store.setTyping("c1", {"c1", "u1", "a", "A"});
            timers.restart("c1", "u1");
        };
        typed();
        // The second event comes while the first is still shown.
        QElapsedTimer sinceSecond;
        bool secondSent = false;
        // The store is the context object, so this shot is cancelled if the test returns early. A
        // failed check inside the lambda leaves only the lambda; secondSent then stays false and
        // the wait below fails instead.
        QTimer::singleShot(100ms, &store, [&] {
            QCOMPARE(store.typingIn("c1").size(), 1);
            typed();
            // The restart must replace the first timer. If that one kept running, it would clear
            // the entry about 50 ms after the second event.
            QCOMPARE(timers.activeCount(), 1);
            sinceSecond.start();
            secondSent = true;
        });
        // Waiting for secondSent too keeps an early expiry of the first event from passing as
        // success before sinceSecond has started.
        QTRY_VERIFY_WITH_TIMEOUT(secondSent && store.typingIn("c1").isEmpty(), 5000);
        // The lifetime is 150 ms; the limit of 140 allows for a timer that fires slightly early.
        QVERIFY2(sinceSecond.elapsed() >= 140, "the entry must outlive the second event by the lifetime");
    }
};

QTEST_GUILESS_MAIN(TestConnectionStore)
#include "tst_connection_store.moc"
