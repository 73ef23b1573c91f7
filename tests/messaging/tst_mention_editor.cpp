/*
 * Checks how a draft with mentions is held as visible text plus ranges, and how that form is
 * converted, edited and completed. The first tests take the free functions one at a time: decoding
 * and encoding stored content, carrying ranges across an edit, finding the word being completed
 * and picking suggestions for it. The last test puts a MentionEditor through the same steps as a
 * user would. Ranges are offsets into the visible text, with the start included and the end
 * excluded, not offsets into the encoded content.
 */
#include "messaging/mention_draft.h"
#include "messaging/mention_editor.h"
#include "messaging/mention_suggestions.h"

#include <QSignalSpy>
#include <QTest>

using namespace zephrin;
using namespace Qt::StringLiterals;

namespace {

const QString kAyla = u"11111111-1111-1111-1111-111111111111"_s;
const QString kBora = u"22222222-2222-2222-2222-222222222222"_s;
const QString kMods = u"aaaaaaaa-aaaa-aaaa-aaaa-aaaaaaaaaaaa"_s;

MentionDirectory labels() {
    MentionDirectory d;
    d.users.insert(kAyla, {u"Ayla"_s, {}});
    d.users.insert(kBora, {u"Bora"_s, {}});
    d.roles.insert(kMods, {u"Mods"_s, {}});
    // The fallback words occur in none of the labels above, so a failed lookup would show in the
    // compared text.
    d.userFallback = u"mention"_s;
    d.roleFallback = u"role"_s;
    return d;
}

MemberRecord member(const QString& id, const QString& name, const QString& username,
                    bool mentionsEnabled = true) {
    MemberRecord m;
    m.userId = id;
    m.displayName = name;
    m.username = username;
    m.mentionsEnabled = mentionsEnabled;
    return m;
}

RoleRecord role(const QString& id, const QString& name, double position, bool mentionable = true) {
    RoleRecord r;
    r.id = id;
    r.name = name;
    r.position = position;
    r.mentionable = mentionable;
    return r;
}

} // namespace

class TestMentionEditor : public QObject {
    Q_OBJECT

private slots:
    void decodesAndEncodesMentions() {
        const QString content = u"hi <@"_s + kAyla + u"> and <@&"_s + kMods + u">!"_s;
        const MentionDraft draft = decodeMentions(content, labels());
        QCOMPARE(draft.text, u"hi @Ayla and @Mods!"_s);
        QCOMPARE(draft.mentions.size(), 2);
        // `@Ayla` is 5 characters from position 3, hence 3 to 8. The range covers the at sign,
        // while the label leaves it out.
        QCOMPARE(draft.mentions[0], (MentionRange{kAyla, u"user"_s, u"Ayla"_s, 3, 8}));
        QCOMPARE(draft.mentions[1].type, u"role"_s);
        QCOMPARE(encodeMentions(draft), content);
        // A range past the text or over an earlier one stays text.
        MentionDraft broken = draft;
        // Starts at 4, inside Ayla's 3 to 8.
        broken.mentions.append({kBora, u"user"_s, u"Bora"_s, 4, 9});
        // Starts inside `@Mods`, which is 13 to 18, and ends at 40 in a text of 19 characters.
        broken.mentions.append({kBora, u"user"_s, u"Bora"_s, 15, 40});
        QCOMPARE(encodeMentions(broken), content);
    }

    // Text before, text after, the mentions that stay (as start positions).
    void keepsMentionsThroughEdits_data() {
        QTest::addColumn<QString>("after");
        QTest::addColumn<QList<qsizetype>>("starts");
        // The draft is "hi @Ayla and @Bora" with mentions at 3 and 13.
        QTest::newRow("typed before both") << u"oh hi @Ayla and @Bora"_s << QList<qsizetype>{6, 16};
        // Only what lies behind the edit moves: `, you` is 5 characters, so 13 becomes 18 and the
        // first stays at 3.
        QTest::newRow("typed between") << u"hi @Ayla, you and @Bora"_s << QList<qsizetype>{3, 18};
        QTest::newRow("typed inside the first") << u"hi @Ayxla and @Bora"_s << QList<qsizetype>{14};
        // The letter goes in at 8, the excluded end of the first range, so that mention is
        // untouched. One place further left, as in the row above, the range would be broken and
        // dropped.
        QTest::newRow("typed right after the first") << u"hi @Aylax and @Bora"_s << QList<qsizetype>{3, 14};
        QTest::newRow("one letter deleted in the second") << u"hi @Ayla and @Bor"_s << QList<qsizetype>{3};
        QTest::newRow("typed at the very end") << u"hi @Ayla and @Bora!"_s << QList<qsizetype>{3, 13};
        QTest::newRow("all replaced") << u"x"_s << QList<qsizetype>{};
    }
    void keepsMentionsThroughEdits() {
        QFETCH(QString, after);
        QFETCH(QList<qsizetype>, starts);
        const QList<MentionRange> mentions{{kAyla, u"user"_s, u"Ayla"_s, 3, 8},
                                           {kBora, u"user"_s, u"Bora"_s, 13, 18}};
        QList<qsizetype> kept;
        // keepMentions gets the two texts and no edit position, so the changed stretch has to
        // follow from comparing them.
        for (const MentionRange& m : keepMentions(u"hi @Ayla and @Bora"_s, after, mentions))
            kept.append(m.start);
        QCOMPARE(kept, starts);
    }

    void findsTheAtTrigger_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("query");
        // An empty query is still a trigger, which is why `found` has a column of its own.
        QTest::newRow("alone") << u"@"_s << 1 << true << u""_s;
        QTest::newRow("after a space") << u"hi @ay"_s << 6 << true << u"ay"_s;
        QTest::newRow("after (") << u"(@ay"_s << 4 << true << u"ay"_s;
        // The nearest at sign before the caret counts: the query is `b`, not `a`.
        QTest::newRow("after [ and {") << u"[@a {@b"_s << 7 << true << u"b"_s;
        QTest::newRow("after a letter") << u"a@ay"_s << 4 << false << u""_s;
        // The second sign follows another at sign, which is neither a space nor an opening
        // bracket, so it starts no mention.
        QTest::newRow("two at signs") << u"@@ay"_s << 4 << false << u""_s;
        QTest::newRow("space after the query") << u"@ay x"_s << 5 << false << u""_s;
        // The query ends at the caret: position 3 in `@ayla` gives `ay`, whatever follows.
        QTest::newRow("caret inside the query") << u"@ayla"_s << 3 << true << u"ay"_s;
        QTest::newRow("no caret") << u"@ay"_s << -1 << false << u""_s;
    }
    void findsTheAtTrigger() {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(bool, found);
        QFETCH(QString, query);
        const std::optional<MentionTrigger> trigger = findMentionTrigger(text, caret);
        QCOMPARE(trigger.has_value(), found);
        if (trigger)
            QCOMPARE(trigger->query, query);
    }

    void suggestsRolesAloneUntilThereIsAQuery() {
        QList<RoleRecord> roles;
        // The positions run from 0 to 11, so r11 ranks highest of these. `hidden` at 99 and
        // `everyone` at 100 would come first if they were not left out.
        for (int i = 0; i < 12; ++i)
            roles.append(role(u"r%1"_s.arg(i), u"Role %1"_s.arg(i), i));
        roles.append(role(u"hidden"_s, u"Role hidden"_s, 99, false));
        RoleRecord everyone = role(u"everyone"_s, u"everyone"_s, 100);
        everyone.isSystemDefault = true;
        roles.append(everyone);
        const QList<MemberRecord> members{member(kAyla, u"Ayla"_s, u"ayla"_s)};
        const MentionSuggestions none =
            suggestMentions({}, members, roles, u"me"_s, QLocale(u"en-US"_s), u"Role"_s);
        QCOMPARE(none.users.size(), 0);
        // Twelve roles qualify, and without a query the list stops at 8.
        QCOMPARE(none.roles.size(), 8);
        QCOMPARE(none.roles.first().id, u"r11"_s); // highest position first
        const MentionSuggestions some =
            suggestMentions(u"ro"_s, members, roles, u"me"_s, QLocale(u"en-US"_s), u"Role"_s);
        // All twelve match `ro`, but with a query the limit for roles is 5.
        QCOMPARE(some.roles.size(), 5);
    }

    void suggestsMembersByAnyNameInTheLocale() {
        QList<MemberRecord> members{
            member(u"me"_s, u"İlker"_s, u"me"_s),  member(u"c1"_s, u"Çağla"_s, u"cagla"_s),
            member(u"c2"_s, u"Cem"_s, u"cem"_s),   member(u"c3"_s, u"Ceyda"_s, u"ceyda"_s, false),
            member(u"i1"_s, u"İpek"_s, u"ipek"_s), member(u"d1"_s, u"Deniz"_s, u"dz"_s)};
        // Index 5 is Deniz. Neither that name nor the user name `dz` has a c, so the match rests
        // on the nickname, which is also the label expected.
        members[5].nickname = u"Ceviz"_s;
        const QLocale turkish(u"tr-TR"_s);
        QStringList labels;
        // Çağla is found by `c` through the user name `cagla`, not through the display name.
        for (const MentionSuggestion& s :
             suggestMentions(u"c"_s, members, {}, u"me"_s, turkish, u"Rol"_s).users)
            labels.append(s.label);
        // Mentions switched off leave Ceyda out; nickname and user name count; Turkish order puts
        // C before Ç.
        QCOMPARE(labels, (QStringList{u"Cem"_s, u"Ceviz"_s, u"Çağla"_s}));
        labels.clear();
        for (const MentionSuggestion& s :
             suggestMentions(u"İ"_s, members, {}, u"me"_s, turkish, u"Rol"_s).users)
            labels.append(s.label);
        // The user never suggests themselves.
        QCOMPARE(labels, QStringList{u"İpek"_s});
        labels.clear();
        // In Turkish ç is a letter of its own, so Cem and Ceviz, found by `c`, do not match it.
        for (const MentionSuggestion& s :
             suggestMentions(u"ç"_s, members, {}, u"me"_s, turkish, u"Rol"_s).users)
            labels.append(s.label);
        QCOMPARE(labels, QStringList{u"Çağla"_s});
    }

    void theKeyboardWalksAndAppliesSuggestions() {
        const QList<MemberRecord> members{member(kAyla, u"Ayla"_s, u"ayla"_s),
                                          member(kBora, u"Aybars"_s, u"bora"_s)};
        // The context is built anew on each call. `members` is captured by reference and has to
        // outlive the editor, which its earlier declaration ensures. `labels` is handed over as a
        // function, not as a finished directory.
        MentionEditor editor([&] {
            return MentionEditor::Context{members,    {role(kMods, u"Ayrı"_s, 1)},
                                          u"me"_s,    QLocale(u"en-US"_s),
                                          labels,     u"Role"_s,
                                          u"Users"_s, u"Roles"_s};
        });
        QSignalSpy replaced(&editor, &MentionEditor::textReplaced);
        editor.textEdited(u"hey @ay"_s, 7);
        QVERIFY(editor.suggestionsOpen());
        // One index runs through both groups: the users are rows 0 and 1, the role Ayrı is row 2.
        QCOMPARE(editor.suggestions().size(), 3); // two users, then the role
        QCOMPARE(editor.activeIndex(), 0);
        QVERIFY(editor.keyPressed(Qt::Key_Up)); // wraps to the last
        QCOMPARE(editor.activeIndex(), 2);
        QVERIFY(editor.keyPressed(Qt::Key_Down));
        QCOMPARE(editor.activeIndex(), 0);
        // Row 1 is Ayla although `members` lists her first: users are ordered by name, and Aybars
        // comes before Ayla.
        QVERIFY(editor.keyPressed(Qt::Key_Down));
        QVERIFY(editor.keyPressed(Qt::Key_Tab));
        QCOMPARE(editor.value(), u"hey @Ayla "_s);
        // `hey ` is 4 characters, `@Ayla` 5 and the added space 1, which puts the caret at 10.
        QCOMPARE(editor.caret(), 10);
        QCOMPARE(replaced.last().at(1).toInt(), 10);
        QCOMPARE(editor.encodedValue(), u"hey <@"_s + kAyla + u"> "_s);
        QVERIFY(!editor.suggestionsOpen());
        QVERIFY(!editor.keyPressed(Qt::Key_Return)); // closed: Enter is the composer's again

        // Escape closes the list until the caret moves or the text changes.
        editor.textEdited(u"hey @Ayla @b"_s, 12);
        QVERIFY(editor.suggestionsOpen());
        QVERIFY(editor.keyPressed(Qt::Key_Escape));
        QVERIFY(!editor.suggestionsOpen());
        // The caret was already at 12, so this reports no move and the list stays closed.
        editor.caretMoved(12);
        QVERIFY(!editor.suggestionsOpen());
        editor.textEdited(u"hey @Ayla @bo"_s, 13);
        QVERIFY(editor.suggestionsOpen());
        // `bo` finds Aybars through the user name `bora`. The text receives the label `@Aybars`,
        // the encoded value the id.
        editor.applySuggestion(0);
        QCOMPARE(editor.encodedValue(), u"hey <@"_s + kAyla + u"> <@"_s + kBora + u"> "_s);

        // A letter typed inside a mention turns it back into text.
        editor.textEdited(u"hey @Axyla @Aybars "_s, 6);
        QCOMPARE(editor.encodedValue(), u"hey @Axyla <@"_s + kBora + u"> "_s);
    }
};

QTEST_GUILESS_MAIN(TestMentionEditor)
#include "tst_mention_editor.moc"
