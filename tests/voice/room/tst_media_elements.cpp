#include "voice/room/media/media_elements.h"

#include <QTest>

using namespace zephrin;
using namespace Qt::StringLiterals;

class TestMediaElements : public QObject {
    Q_OBJECT

private slots:
    // The start-up check on this machine: every element the engine builds is installed (CI
    // installs them through scripts/deps.sh).
    void everyElementOfTheEngineIsInstalled() {
        QCOMPARE(initialiseMediaLibrary(), QString());
        QCOMPARE(missingMediaElements(), QStringList());
    }

    // Only the missing ones are named, in the order asked.
    void missingOnesAreNamed() {
        const QStringList asked{u"nosuchelement"_s, u"webrtcbin"_s, u"zephrin-not-a-plugin"_s, u"opusenc"_s};
        QCOMPARE(missingElements(asked), (QStringList{u"nosuchelement"_s, u"zephrin-not-a-plugin"_s}));
    }
};

QTEST_GUILESS_MAIN(TestMediaElements)
#include "tst_media_elements.moc"
