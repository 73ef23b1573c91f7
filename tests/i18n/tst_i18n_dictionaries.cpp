// Consistency of the English and Turkish dictionaries with the key list and with each other.
#include "i18n/dictionary.h"
#include "i18n/i18n.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using zephrin::I18n;
using zephrin::Locale;
using zephrin::i18n::Dictionary;

namespace {

// The keys that English is allowed to lack. Their number, six, is also the gap between the two
// dictionary sizes below (1563 - 1557) and the 6 subtracted for channelSidebar, so a change here
// must be carried to those places.
QSet<QString> turkishOnlyKeys() {
    return {QStringLiteral("channelSidebar.modal.slowmodeHint"),
            QStringLiteral("channelSidebar.modal.slowmodeHours"),
            QStringLiteral("channelSidebar.modal.slowmodeLabel"),
            QStringLiteral("channelSidebar.modal.slowmodeMinutes"),
            QStringLiteral("channelSidebar.modal.slowmodeOff"),
            QStringLiteral("channelSidebar.modal.slowmodeSeconds")};
}

// Gives an empty array when the resource cannot be opened and reports nothing itself, so the
// callers' own checks have to notice a missing file.
QByteArray readResource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Duplicates collapse in the set, which is why the tests compare Dictionary::size() separately.
QSet<QString> toSet(const QStringList& list) {
    return QSet<QString>(list.begin(), list.end());
}

// QSet has no fixed iteration order. Sorting makes list comparisons meaningful and keeps failure
// messages and row order the same from run to run.
QStringList sortedList(const QSet<QString>& set) {
    QStringList list(set.begin(), set.end());
    list.sort();
    return list;
}

} // namespace

// Holds both dictionaries and the key list, loaded once in initTestCase and afterwards only read,
// so the tests do not depend on each other's order.
class DictionaryConsistencyTest : public QObject {
    Q_OBJECT

private:
    Dictionary m_en;
    Dictionary m_tr;
    // The reference that both dictionaries are measured against, taken from the keys.txt fixture.
    QSet<QString> m_expectedKeys;

private slots:
    // Qt Test runs this before the other slots, including the _data functions, and skips the tests
    // if it fails. apiErrorTexts_data depends on that, because it builds its rows from
    // m_expectedKeys.
    void initTestCase() {
        QString error;
        m_en = Dictionary::fromJson(readResource(QStringLiteral(":/zephrin/i18n/en.json")), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_tr = Dictionary::fromJson(readResource(QStringLiteral(":/zephrin/i18n/tr.json")), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));

        const QString keys = QString::fromUtf8(readResource(QStringLiteral(":/fixtures/keys.txt")));
        // One key per line. Trimming drops a carriage return or stray spaces, and blank lines,
        // such as the one after a final newline, are skipped.
        for (const QString& line : keys.split(u'\n')) {
            if (!line.trimmed().isEmpty())
                m_expectedKeys.insert(line.trimmed());
        }
        // An unreadable fixture would leave the set empty, so the run stops here rather than in
        // the comparisons that depend on it.
        QVERIFY(!m_expectedKeys.isEmpty());
    }

    void turkishHoldsExactlyTheKeyList() {
        const QSet<QString> keys = toSet(m_tr.keys());
        // The first difference lists keys missing from the fixture, the second those missing from
        // the dictionary. Comparing lists instead of testing for emptiness lets the failure output
        // show a key.
        QCOMPARE(sortedList(keys - m_expectedKeys), QStringList());
        QCOMPARE(sortedList(m_expectedKeys - keys), QStringList());
        // Adding a key to tr.json and keys.txt together still fails here until this total and the
        // namespace table are raised too.
        QCOMPARE(m_tr.size(), 1563);
    }

    void englishLacksOnlyTheTurkishOnlyKeys() {
        const QSet<QString> keys = toSet(m_en.keys());
        QCOMPARE(sortedList(keys - m_expectedKeys), QStringList());
        // The gap must equal the six allowed keys exactly: a seventh missing key fails, and so
        // does an English text added for one of the six.
        QCOMPARE(sortedList(m_expectedKeys - keys), sortedList(turkishOnlyKeys()));
        QCOMPARE(m_en.size(), 1557);
    }

    void namespaceSizes_data() {
        QTest::addColumn<QString>("ns");
        QTest::addColumn<int>("englishCount");
        QTest::addColumn<int>("turkishCount");
        // Each number is the Turkish count. Together they add up to 1563, the total checked above,
        // so a key under a namespace not listed here shows up as a wrong total.
        const QList<std::pair<const char*, int>> sizes = {{"app", 44},
                                                          {"channelSidebar", 99},
                                                          {"chat", 177},
                                                          {"common", 25},
                                                          {"connection", 6},
                                                          {"createServer", 17},
                                                          {"empty", 4},
                                                          {"errors", 99},
                                                          {"externalLink", 7},
                                                          {"invite", 2},
                                                          {"inviteModal", 18},
                                                          {"login", 43},
                                                          {"members", 24},
                                                          {"mentions", 5},
                                                          {"moderation", 65},
                                                          {"notifications", 28},
                                                          {"presence", 5},
                                                          {"profile", 30},
                                                          {"pushToTalk", 7},
                                                          {"quickSwitcher", 11},
                                                          {"reactionRoles", 26},
                                                          {"screenShare", 32},
                                                          {"serverManage", 15},
                                                          {"serverPermissions", 52},
                                                          {"serverSettings", 272},
                                                          {"serverSidebar", 6},
                                                          {"settings", 128},
                                                          {"signalr", 3},
                                                          {"social", 240},
                                                          {"typing", 3},
                                                          {"voice", 70}};
        for (const auto& [ns, turkish] : sizes) {
            // The channel sidebar's slow-mode labels exist only in Turkish.
            const int english = QByteArrayView(ns) == "channelSidebar" ? turkish - 6 : turkish;
            QTest::newRow(ns) << QString::fromLatin1(ns) << english << turkish;
        }
    }

    void namespaceSizes() {
        QFETCH(QString, ns);
        QFETCH(int, englishCount);
        QFETCH(int, turkishCount);
        const auto count = [&](const Dictionary& dictionary) {
            int n = 0;
            // The part before the first dot must match in full, so a key under inviteModal is not
            // counted for invite.
            for (const QString& key : dictionary.keys())
                n += key.section(u'.', 0, 0) == ns ? 1 : 0;
            return n;
        };
        QCOMPARE(count(m_en), englishCount);
        QCOMPARE(count(m_tr), turkishCount);
    }

    void noTextIsEmpty() {
        for (const Dictionary* dictionary : {&m_en, &m_tr}) {
            for (const QString& key : dictionary->keys()) {
                // A key can have several source texts, and each must hold more than white space.
                // Dereferencing find() relies on the key coming from the same dictionary.
                for (const QString& text : Dictionary::sourceTexts(*dictionary->find(key)))
                    QVERIFY2(!text.trimmed().isEmpty(), qPrintable(key));
            }
        }
    }

    // Checks one direction: a placeholder used in English must exist in Turkish, or its value
    // would be lost there, while extra Turkish ones are accepted. The lookup in m_tr relies on the
    // English keys being a subset of the Turkish ones, which the key list tests check.
    void englishPlaceholdersAppearInTurkish() {
        for (const QString& key : m_en.keys()) {
            const QSet<QString> english = toSet(Dictionary::placeholderNames(*m_en.find(key)));
            const QSet<QString> turkish = toSet(Dictionary::placeholderNames(*m_tr.find(key)));
            QVERIFY2((english - turkish).isEmpty(),
                     qPrintable(key + QStringLiteral(": ") + sortedList(english - turkish).join(u',')));
        }
    }

    void bracesOnlyFormPlaceholders() {
        // A brace that does not open a well-formed {name} would show up verbatim on screen.
        static const QRegularExpression placeholders(QStringLiteral("\\{[A-Za-z0-9_]+\\}"));
        for (const Dictionary* dictionary : {&m_en, &m_tr}) {
            for (const QString& key : dictionary->keys()) {
                // Taken by value because remove() edits the text in place.
                for (QString text : Dictionary::sourceTexts(*dictionary->find(key))) {
                    // With well-formed placeholders cut out, any brace left is a stray one. "Hi
                    // {name}" becomes "Hi " and passes; "Hi {user name}" keeps its braces, as a
                    // space is not in the pattern, and fails.
                    text.remove(placeholders);
                    QVERIFY2(!text.contains(u'{') && !text.contains(u'}'), qPrintable(key));
                }
            }
        }
    }

    void apiErrorTexts_data() {
        QTest::addColumn<QString>("key");
        int codes = 0;
        for (const QString& key : sortedList(m_expectedKeys)) {
            if (key.startsWith(u"errors.api.")) {
                QTest::newRow(qPrintable(key)) << key;
                ++codes;
            }
        }
        // Guards the loop itself: if the prefix stopped matching, there would be too few rows and
        // the test would pass without checking much. The errors namespace has 99 keys, so three
        // lie outside errors.api.
        QCOMPARE(codes, 96);
    }

    void apiErrorTexts() {
        QFETCH(QString, key);
        I18n i18n;
        // The same parameter goes to all keys, whether their text uses it or not. A text with some
        // other placeholder would keep its brace and fail below.
        const QVariantMap params{{QStringLiteral("retryAfterSeconds"), 7}};
        for (const Locale locale : {Locale::En, Locale::Tr}) {
            const QString text = i18n.translateIn(locale, key, params);
            // Getting the key itself back counts as having no translation.
            QVERIFY(text != key);
            QVERIFY(!text.contains(u'{'));
        }
        // Catches an English text copied into the Turkish dictionary untranslated.
        QVERIFY(i18n.translateIn(Locale::En, key, params) != i18n.translateIn(Locale::Tr, key, params));
    }

    // Service error texts whose wording is fixed, in both languages.
    void fixedErrorTexts_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("turkish");
        QTest::newRow("member list cursor") << "errors.api.moderation.member_list_cursor_invalid"
                                            << "The member list pagination cursor is invalid."
                                            << "Üye listesi sayfalama imleci geçersiz.";
        QTest::newRow("platform ban") << "errors.api.auth.platform_banned"
                                      << "This account is restricted across the platform."
                                      << "Hesabın platform genelinde kısıtlanmış.";
    }

    // QFETCH reads the row of the test that is running, so the borrowed body sees the rows of
    // fixedErrorTexts_data. Both _data functions must therefore keep the same column names and
    // types.
    void fixedErrorTexts() { sharedTextsAreTheCommonOnes(); }

    void sharedTextsAreTheCommonOnes_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("turkish");
        QTest::newRow("cancel") << "common.cancel"
                                << "Cancel"
                                << "İptal";
        QTest::newRow("loadMore") << "common.loadMore"
                                  << "Load more"
                                  << "Daha fazla yükle";
        // Some texts are meant to be the same in both languages, here and in the "locale en" row,
        // so this test compares exact wording and does not demand a difference.
        QTest::newRow("botBadge") << "common.botBadge"
                                  << "BOT"
                                  << "BOT";
        QTest::newRow("retry") << "common.retry"
                               << "Retry"
                               << "Yeniden dene";
        QTest::newRow("unknown") << "common.unknown"
                                 << "Unknown"
                                 << "Bilinmiyor";
        QTest::newRow("locale system") << "settings.audio.locale.system"
                                       << "System default"
                                       << "Sistem varsayılanı";
        QTest::newRow("locale en") << "settings.audio.locale.en"
                                   << "English"
                                   << "English";
        QTest::newRow("just now") << "notifications.time.justNow"
                                  << "Just now"
                                  << "Az önce";
    }

    // Also serves as the body of fixedErrorTexts, so a change here affects both tables.
    void sharedTextsAreTheCommonOnes() {
        QFETCH(QString, key);
        QFETCH(QString, english);
        QFETCH(QString, turkish);
        I18n i18n;
        QCOMPARE(i18n.translateIn(Locale::En, key), english);
        QCOMPARE(i18n.translateIn(Locale::Tr, key), turkish);
    }
};

// Needs no window, so the test runs with a core application and without a display.
QTEST_GUILESS_MAIN(DictionaryConsistencyTest)
#include "tst_i18n_dictionaries.moc"
