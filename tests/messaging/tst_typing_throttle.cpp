/*
 * Feeds a row's clock readings, in order, to one fresh throttle and compares its answers with the
 * expected list. The throttle keeps state between calls, so the answer for one moment depends on
 * the moments before it. No real time passes.
 */
#include "messaging/typing_throttle.h"

#include <QTest>

using namespace zephrin;

// Draft changes at given moments (ms of an injected clock) and which of them signal typing.
class TestTypingThrottle : public QObject {
    Q_OBJECT

private slots:
    void oneSignalPerInterval_data() {
        QTest::addColumn<QList<qint64>>("changes");
        QTest::addColumn<QList<bool>>("signalled");
        QTest::newRow("first change signals") << QList<qint64>{0} << QList<bool>{true};
        QTest::newRow("fast typing within two seconds")
            << QList<qint64>{0, 300, 1200, 1999} << QList<bool>{true, false, false, false};
        QTest::newRow("exactly two seconds later") << QList<qint64>{0, 2000} << QList<bool>{true, true};
        // 1500 is silent because the signal at 0 is only 1500 ms old; 2100 signals although the
        // last change was just 600 ms earlier. The count then restarts at 2100, so 3000 is silent
        // and 4100, exactly 2000 ms later, signals.
        QTest::newRow("counted from the last signal, not the last change")
            << QList<qint64>{0, 1500, 2100, 3000, 4100} << QList<bool>{true, false, true, false, true};
        QTest::newRow("a pause, then typing again")
            << QList<qint64>{5000, 60000, 60500} << QList<bool>{true, true, false};
    }
    void oneSignalPerInterval() {
        QFETCH(QList<qint64>, changes);
        QFETCH(QList<bool>, signalled);
        TypingThrottle throttle(2000);
        QList<bool> got;
        for (const qint64 at : changes)
            got.append(throttle.changed(at));
        QCOMPARE(got, signalled);
    }
};

QTEST_GUILESS_MAIN(TestTypingThrottle)
#include "tst_typing_throttle.moc"
