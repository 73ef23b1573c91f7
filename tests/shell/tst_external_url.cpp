/*
 * These tests drive ExternalUrlOpener with a shell script in place of the system's opener. init()
 * runs before each data row: it drops the previous record and writes the script afresh, so a
 * record found later can only come from the current row. Accepted URLs are checked by waiting for
 * that record, refused ones by their error text and by the record staying absent.
 */
#include "external_url.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace zephrin;
using namespace Qt::StringLiterals;

// The URL opener as the shell starts it: a stand-in program records the argument it was given.
class TestExternalUrl : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_opener;
    QString m_record;

    // The script runs in a process of its own, so its record is polled for up to ten seconds. Size
    // matters as well as existence, because the shell creates the file for the redirection before
    // printf fills it. On a timeout the empty string fails the caller's comparison.
    QString recorded() {
        QFile file(m_record);
        if (!QTest::qWaitFor([&] { return file.exists() && file.size() > 0; }, 10000))
            return {};
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll()).trimmed();
    }

private slots:
    void init() {
        m_opener = m_dir.filePath(u"opener"_s);
        m_record = m_dir.filePath(u"argument"_s);
        QFile::remove(m_record);
        QFile script(m_opener);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The record is the argument count, a colon and the first argument. A URL that was split
        // at a space would start with 2 or more instead of 1. Only %1 is replaced by arg(); the %s
        // is left for printf.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#:$1\" > '%1'\n").arg(m_record).toUtf8());
        // Closing flushes the script before it is made executable and run.
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void opensTheNormalisedUrlAsTheOnlyArgument_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("argument");
        QTest::newRow("plain") << "https://zephrin.chat/docs"
                               << "1:https://zephrin.chat/docs";
        QTest::newRow("spaces encoded") << "https://a.example/a b?q=c d"
                                        << "1:https://a.example/a%20b?q=c%20d";
        QTest::newRow("host lower-cased") << "HTTP://A.Example/X"
                                          << "1:http://a.example/X";
        // An argument, never an option of the opener.
        QTest::newRow("looks like an option") << "https://a.example/--help"
                                              << "1:https://a.example/--help";
    }
    void opensTheNormalisedUrlAsTheOnlyArgument() {
        QFETCH(QString, url);
        QFETCH(QString, argument);
        const ShellResult result = ExternalUrlOpener(m_opener).open({{"url", url}});
        QVERIFY2(result.ok(), result.ok() ? "" : qPrintable(result.error()));
        QVERIFY(result.value().isNull());
        QCOMPARE(recorded(), argument);
    }

    void refusesWhatIsNotAWebLink_data() {
        QTest::addColumn<QJsonObject>("arguments");
        QTest::addColumn<QString>("error");
        const QString invalid = u"Geçersiz bağlantı."_s;
        const QString webOnly = u"Yalnızca http veya https bağlantıları açılabilir."_s;
        QTest::newRow("no url") << QJsonObject{} << invalid;
        QTest::newRow("relative") << QJsonObject{{"url", "/etc/passwd"}} << invalid;
        QTest::newRow("not a url") << QJsonObject{{"url", "http://exa mple.com"}} << invalid;
        QTest::newRow("no host") << QJsonObject{{"url", "https://"}} << invalid;
        // This URL has no host either, yet the scheme error is expected, so the scheme has to be
        // judged before the host.
        QTest::newRow("file") << QJsonObject{{"url", "file:///etc/passwd"}} << webOnly;
        QTest::newRow("ftp") << QJsonObject{{"url", "ftp://a.example/x"}} << webOnly;
        // The host is present on purpose: only the scheme can be the ground for refusal here.
        QTest::newRow("script") << QJsonObject{{"url", "javascript://a.example/%0aalert(1)"}} << webOnly;
    }
    void refusesWhatIsNotAWebLink() {
        QFETCH(QJsonObject, arguments);
        QFETCH(QString, error);
        const ShellResult result = ExternalUrlOpener(m_opener).open(arguments);
        QVERIFY(!result.ok());
        QCOMPARE(result.error(), error);
        // Gives an opener started by mistake time to leave its record before its absence is
        // checked.
        QTest::qWait(100);
        QVERIFY(!QFile::exists(m_record));
    }

    // init() creates only the file named opener, so this path cannot be started, and the failure
    // must come back in the result.
    void aMissingOpenerIsReported() {
        const ShellResult result =
            ExternalUrlOpener(m_dir.filePath(u"no-such-opener"_s)).open({{"url", "https://a.example"}});
        QVERIFY(!result.ok());
        QCOMPARE(result.error(), u"Varsayılan tarayıcı başlatılamadı."_s);
    }
};

QTEST_GUILESS_MAIN(TestExternalUrl)
#include "tst_external_url.moc"
