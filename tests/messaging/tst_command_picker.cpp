/*
 * Drives a CommandPicker with typed text and caret positions and checks what it suggests, which
 * command the draft resolves to and how an applied command rewrites the text. Typing plays the
 * composer: it holds the text and caret, reports changes through update() and takes applied
 * commands back. Two of its three commands share the name `roll`, so the tests can tell a draft
 * with several candidates from one where the user has picked.
 */
#include "messaging/command_picker.h"

#include <QSignalSpy>
#include <QTest>

using namespace zephrin;
using namespace Qt::StringLiterals;

namespace {

CommandRecord command(const QString& id, const QString& name, const QString& bot) {
    CommandRecord c;
    c.id = id;
    c.name = name;
    c.botDisplayName = bot;
    c.options = {{u"sides"_s, false}};
    return c;
}

// The picker as the composer drives it: every edit and caret move reported, every applied
// command taken back into the text.
struct Typing {
    CommandPicker picker{[] {
        return CommandPicker::Context{{command(u"dice"_s, u"roll"_s, u"Dice Bot"_s),
                                       command(u"game"_s, u"roll"_s, u"Game Bot"_s),
                                       command(u"remind"_s, u"remind"_s, u"Helper Bot"_s)},
                                      QLocale(QLocale::English)};
    }};
    QString text;
    qsizetype caret = 0;

    Typing() {
        // Runs inside the call that applied the command. The fields have to be stored before
        // update() reads them, or the old draft would be reported back.
        QObject::connect(&picker, &CommandPicker::applied, [this](const QString& t, qsizetype c) {
            text = t;
            caret = c;
            picker.update(text, caret);
        });
    }
    void type(const QString& typed) {
        // Text goes in at the caret, not at the end: with `/ro` and caret 3, typing `ll 6` gives
        // `/roll 6` and caret 7.
        text.insert(caret, typed);
        caret += typed.size();
        picker.update(text, caret);
    }
    QStringList shown() const {
        QStringList ids;
        for (const CommandRecord& c : picker.suggestions())
            ids.append(c.id);
        return ids;
    }
    // Empty both when no command matches and when several do; resolution().candidates tells the
    // two apart.
    QString resolved() const {
        return picker.resolution().command ? picker.resolution().command->id : QString();
    }
};

} // namespace

class TestCommandPicker : public QObject {
    Q_OBJECT

private slots:
    void aSharedNameIsAmbiguousUntilOneIsPicked() {
        Typing t;
        t.type(u"/ro"_s);
        QCOMPARE(t.shown(), (QStringList{u"dice"_s, u"game"_s}));
        t.type(u"ll 6"_s);
        QVERIFY(!t.picker.suggestionsOpen()); // the caret left the command word
        QCOMPARE(t.resolved(), QString());
        QCOMPARE(t.picker.resolution().candidates, 2);
        QVERIFY(t.picker.draft().has_value());

        // Back into the word, the second one picked with the keyboard.
        t.text = u"/ro"_s;
        // Caret 3 is the end of `/ro`, so the list is open again with row 0 active, and Down moves
        // to `game` in row 1.
        t.caret = 3;
        t.picker.update(t.text, t.caret);
        QVERIFY(t.picker.keyPressed(Qt::Key_Down));
        QCOMPARE(t.picker.activeIndex(), 1);
        QVERIFY(t.picker.keyPressed(Qt::Key_Return));
        QCOMPARE(t.text, u"/roll "_s);
        QCOMPARE(t.caret, 6);
        QCOMPARE(t.resolved(), u"game"_s);
        QCOMPARE(t.picker.resolvedItem().value("botDisplayName").toString(), u"Game Bot"_s);
        QCOMPARE(t.picker.resolvedItem().value("syntax").toString(), u"/roll [sides]"_s);

        // Arguments keep the choice; renaming the command forgets it.
        t.type(u"20"_s);
        QCOMPARE(t.resolved(), u"game"_s);
        t.text = u"/remind 20"_s;
        t.caret = t.text.size();
        t.picker.update(t.text, t.caret);
        QCOMPARE(t.resolved(), u"remind"_s);
        // The detour through `/remind` dropped the pick, so the same `/roll 20` that meant `game`
        // above is ambiguous again.
        t.text = u"/roll 20"_s;
        t.caret = t.text.size();
        t.picker.update(t.text, t.caret);
        QCOMPARE(t.resolved(), QString());
    }

    void keysCycleAndEscapeClosesUntilTheTextChanges() {
        Typing t;
        t.type(u"/"_s);
        QCOMPARE(t.shown().size(), 3);
        // Up from the first of three rows wraps to 2, and Down from there wraps to 0.
        QVERIFY(t.picker.keyPressed(Qt::Key_Up));
        QCOMPARE(t.picker.activeIndex(), 2);
        QVERIFY(t.picker.keyPressed(Qt::Key_Down));
        QCOMPARE(t.picker.activeIndex(), 0);
        // False leaves the key to the caller. That goes for keys that do not steer the list and,
        // further down, for Return once the list is closed.
        QVERIFY(!t.picker.keyPressed(Qt::Key_A));
        QVERIFY(t.picker.keyPressed(Qt::Key_Escape));
        QVERIFY(!t.picker.suggestionsOpen());
        // The caret moving inside the word does not bring it back; typing does.
        t.picker.update(t.text, 1);
        QVERIFY(!t.picker.suggestionsOpen());
        QVERIFY(!t.picker.keyPressed(Qt::Key_Return));
        t.type(u"r"_s);
        // The commands were supplied as dice, game, remind, so this is not just the supplied
        // order: the name `remind` sorts before `roll`.
        QCOMPARE(t.shown(), (QStringList{u"remind"_s, u"dice"_s, u"game"_s}));
    }

    void aDraftThatIsNoCommandResolvesToNothing_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain text") << "roll the dice";
        QTest::newRow("slash later") << "and /roll";
        QTest::newRow("unknown name") << "/dance now";
        // A bare slash lists all three commands in the test above, yet has no candidates here:
        // suggesting and resolving are separate questions.
        QTest::newRow("slash alone") << "/";
    }
    void aDraftThatIsNoCommandResolvesToNothing() {
        QFETCH(QString, text);
        Typing t;
        t.type(text);
        QCOMPARE(t.resolved(), QString());
        QCOMPARE(t.picker.resolution().candidates, 0);
    }

    void forgettingDropsTheChoice() {
        Typing t;
        t.type(u"/re"_s);
        t.picker.applySuggestion(0);
        QCOMPARE(t.resolved(), u"remind"_s);
        // Created after the pick, so it counts only the signal from forget().
        QSignalSpy resolved(&t.picker, &CommandPicker::resolvedChanged);
        t.picker.forget();
        QCOMPARE(resolved.size(), 1);
        QCOMPARE(t.picker.resolvedItem(), QVariantMap());
    }
};

QTEST_GUILESS_MAIN(TestCommandPicker)
#include "tst_command_picker.moc"
