/*
 * Checks how raw message content is split into typed segments and how it is shortened to a
 * one-line quote. Both functions take the content and a directory of names and colours, and the
 * tests share one small directory. Expected segment lists are written as short strings, so a row
 * states the whole result in order, including where plain text begins and ends.
 */
#include "messaging/message_text.h"

#include <QTest>

using namespace zephrin;
using Kind = TextSegment::Kind;

namespace {

const QString kAyla = QStringLiteral("11111111-2222-3333-4444-555555555555");
const QString kModerators = QStringLiteral("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee");
// Left out of the directory on purpose, to reach the fallback names.
const QString kStranger = QStringLiteral("99999999-8888-7777-6666-555555555555");

MentionDirectory directory() {
    MentionDirectory d;
    d.users.insert(kAyla, {QStringLiteral("Ayla"), QStringLiteral("#e5484d")});
    d.roles.insert(kModerators, {QStringLiteral("Moderators"), QStringLiteral("#3fb27f")});
    // The fallbacks hold the bare word. The splitter puts the "@" in front, so "mention" is shown
    // as "@mention".
    d.userFallback = QStringLiteral("mention");
    d.roleFallback = QStringLiteral("role");
    return d;
}

// Segments written compactly: "kind:text" with kinds t, u, r, l, b.
QStringList compact(const QList<TextSegment>& segments) {
    // A kind missing from this table would come out as ":text" without a letter, so a new kind
    // needs an entry here.
    static const QHash<Kind, QString> letters{{Kind::Text, "t"},
                                              {Kind::UserMention, "u"},
                                              {Kind::RoleMention, "r"},
                                              {Kind::Link, "l"},
                                              {Kind::Broadcast, "b"}};
    QStringList out;
    for (const TextSegment& s : segments)
        out.append(letters.value(s.kind) + u':' + s.text);
    return out;
}

} // namespace

class TestMessageText : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls the slot ending in _data first and then runs splitsContent once for each row.
    // The column names and types must match those in QFETCH.
    void splitsContent_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("plain") << "hello there" << QStringList{"t:hello there"};
        QTest::newRow("user mention by nickname")
            << "hi <@" + kAyla + ">!" << QStringList{"t:hi ", "u:@Ayla", "t:!"};
        // The id belongs to a role but stands in a user token, so the name falls back. The row
        // shows that upper-case hex digits are accepted.
        QTest::newRow("upper-case id still a token")
            << "<@" + kModerators.toUpper() + ">" << QStringList{"u:@mention"};
        QTest::newRow("unknown member falls back") << "<@" + kStranger + ">" << QStringList{"u:@mention"};
        QTest::newRow("role mention")
            << "<@&" + kModerators + "> look" << QStringList{"r:@Moderators", "t: look"};
        QTest::newRow("unknown role") << "<@&" + kStranger + ">" << QStringList{"r:@role"};
        QTest::newRow("short id is text") << "<@1234>" << QStringList{"t:<@1234>"};
        QTest::newRow("link then full stop") << "see https://zephrin.chat/docs."
                                             << QStringList{"t:see ", "l:https://zephrin.chat/docs", "t:."};
        // The first ")" closes the "(" inside the address and stays in the link. The second has no
        // partner there, so it goes back to the text with the full stop.
        QTest::newRow("balanced parentheses then ).")
            << "(see https://en.wikipedia.org/wiki/Qt_(software)). Yes"
            << QStringList{"t:(see ", "l:https://en.wikipedia.org/wiki/Qt_(software)", "t:). Yes"};
        // The whole run of closing punctuation leaves the link, not just its last character.
        QTest::newRow("punctuation run stripped")
            << "wow http://a.example/x?!;:" << QStringList{"t:wow ", "l:http://a.example/x", "t:?!;:"};
        QTest::newRow("upper-case scheme") << "HTTPS://A.EXAMPLE" << QStringList{"l:HTTPS://A.EXAMPLE"};
        QTest::newRow("link ends at <")
            << "https://a.example<b>" << QStringList{"l:https://a.example", "t:<b>"};
        QTest::newRow("javascript is text") << "javascript:alert(1)" << QStringList{"t:javascript:alert(1)"};
        QTest::newRow("inside a word is text") << "xhttps://a.example" << QStringList{"t:xhttps://a.example"};
        QTest::newRow("no host is text") << "https://" << QStringList{"t:https://"};
        QTest::newRow("everyone and here")
            << "@everyone and @HERE now" << QStringList{"b:@everyone", "t: and ", "b:@HERE", "t: now"};
        // One name follows a letter, one follows a second "@" and one runs on into another letter.
        // All three stay in a single text segment.
        QTest::newRow("not broadcasts")
            << "a@everyone @@here @everyones" << QStringList{"t:a@everyone @@here @everyones"};
        // Even the address after "src=" stays text, although an address after a space becomes a
        // link.
        QTest::newRow("markup stays literal")
            << "<b>x</b> <img src=https://a.example/i.png> &amp;"
            << QStringList{"t:<b>x</b> <img src=https://a.example/i.png> &amp;"};
        // Empty content gives no segments at all, not one empty text segment.
        QTest::newRow("empty") << "" << QStringList{};
    }
    void splitsContent() {
        QFETCH(QString, content);
        QFETCH(QStringList, expected);
        QCOMPARE(compact(splitMessageText(content, directory())), expected);
    }

    void mentionsCarryTheirTargetsAndColours() {
        const QList<TextSegment> segments =
            splitMessageText("<@" + kAyla + "><@&" + kModerators + "><@" + kStranger + ">", directory());
        // The tokens touch each other, and no empty text segments appear between them.
        QCOMPARE(segments.size(), 3);
        QCOMPARE(segments[0].target, kAyla);
        QCOMPARE(segments[0].color, QStringLiteral("#e5484d"));
        QCOMPARE(segments[1].target, kModerators);
        QCOMPARE(segments[1].color, QStringLiteral("#3fb27f"));
        // Someone who is not in the directory has no colour, but is still a mention.
        QCOMPARE(segments[2].color, QString());
    }

    void quotesCollapseAndCut_data() {
        QTest::addColumn<QString>("content");
        // Qt Test compares the column type exactly, hence the qsizetype casts in the rows.
        QTest::addColumn<qsizetype>("maxLength");
        QTest::addColumn<QString>("expected");
        // Outer whitespace goes, and each inner run, line breaks and tabs included, becomes one
        // space.
        QTest::newRow("mentions and whitespace")
            << "  hey\n\n<@" + kAyla + ">\t look  " << qsizetype(72) << "hey @Ayla look";
        QTest::newRow("exactly the limit") << QString(72, u'a') << qsizetype(72) << QString(72, u'a');
        // The ellipsis comes on top of the limit: 73 letters become 72 and the ellipsis, 73
        // characters again.
        QTest::newRow("one over") << QString(73, u'a') << qsizetype(72) << QString(72, u'a') + u'…';
        // 71 letters then an emoji of two UTF-16 units: cutting at 72 would split it.
        QTest::newRow("surrogate pair kept whole")
            << QString(71, u'a') + QStringLiteral("😀 tail") << qsizetype(72) << QString(71, u'a') + u'…';
    }
    void quotesCollapseAndCut() {
        QFETCH(QString, content);
        QFETCH(qsizetype, maxLength);
        QFETCH(QString, expected);
        QCOMPARE(quotePreview(content, directory(), maxLength), expected);
    }
};

// The functions under test are plain ones, so no application object is created.
QTEST_APPLESS_MAIN(TestMessageText)
#include "tst_message_text.moc"
