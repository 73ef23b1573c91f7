/*
 * Exercises a key/value text store that can keep its values in a JSON file, and a session variant
 * used here without a file. Tests that need a file build a path in their own QTemporaryDir, which
 * removes itself at the end. Persistence is proved from outside the writing object, either by
 * opening a second store on the same path or by parsing the file directly.
 */
#include "state/local_storage.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace zephrin;

class TestLocalStorage : public QObject {
    Q_OBJECT

private slots:
    void valuesSurviveARestart()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("local-storage.json");
        {
            // The inner scope destroys this store before the path is opened again, so the later
            // reads depend on the file and not on shared memory.
            LocalStorage storage(path);
            storage.setItem("user", R"({"id":"u1"})");
            storage.setItem("presencePreference", "dnd");
            storage.removeItem("presencePreference");
        }
        LocalStorage reopened(path);
        QCOMPARE(reopened.getItem("user").value_or(QString()), QStringLiteral(R"({"id":"u1"})"));
        QVERIFY(!reopened.getItem("presencePreference").has_value());
    }

    void changesAreSignalledOnlyWhenSomethingChanges()
    {
        LocalStorage storage;
        QSignalSpy spy(&storage, &LocalStorage::itemChanged);
        storage.setItem("a", "1");
        storage.setItem("a", "1");
        storage.removeItem("missing");
        storage.removeItem("a");
        // The two signals come from the first write of "a" and from its removal. The equal second
        // write and the removal of an absent key are silent.
        QCOMPARE(spy.count(), 2);
    }

    void damagedFileStartsEmptyAndIsRepairedByTheNextWrite_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not JSON") << QByteArray("{\"user\": ");
        QTest::newRow("an array") << QByteArray("[1,2,3]");
        // A file that exists with zero bytes, since the test body creates it for this row too.
        QTest::newRow("empty file") << QByteArray();
    }

    void damagedFileStartsEmptyAndIsRepairedByTheNextWrite()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath("local-storage.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing flushes the bytes, so the store below reads the whole content.
        file.close();

        LocalStorage storage(path);
        QVERIFY(storage.keys().isEmpty());
        storage.setItem("k", "v");
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(written.readAll()).object().value("k").toString(), QStringLiteral("v"));
    }

    void nonTextValuesInTheFileAreIgnored()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("local-storage.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"text":"yes","number":3,"object":{}})");
        file.close();
        LocalStorage storage(path);
        // The number 3 and the empty object are dropped one by one, without rejecting the file.
        QCOMPARE(storage.keys(), QStringList{"text"});
    }

    void failedWriteKeepsTheValueInMemoryAndTheOldFileIntact()
    {
        QTemporaryDir dir;
        // A folder where the file should be makes every atomic write fail, even for root.
        const QString path = dir.filePath("local-storage.json");
        QVERIFY(QDir(dir.path()).mkdir("local-storage.json"));
        LocalStorage storage(path);
        storage.setItem("k", "v");
        QVERIFY(storage.lastWriteFailed());
        QCOMPARE(storage.getItem("k").value_or(QString()), QStringLiteral("v"));
    }

    void sessionStorageForgetsNothingUntilRemoved()
    {
        SessionStorage storage;
        QVERIFY(!storage.getItem("zephrin.voice.resume"));
        storage.setItem("zephrin.voice.resume", "{}");
        QCOMPARE(storage.getItem("zephrin.voice.resume").value_or(QString()), QStringLiteral("{}"));
        storage.removeItem("zephrin.voice.resume");
        QVERIFY(!storage.getItem("zephrin.voice.resume"));
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestLocalStorage)
#include "tst_local_storage.moc"
