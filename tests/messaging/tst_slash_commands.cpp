/*
 * Checks the slash-command helpers from typing to sending: parsing a draft, finding the word at
 * the caret, ranking suggestions, writing a picked name back into the text and resolving a name to
 * one command. Suggestion, syntax and resolution cases share the constant list kCommands, where
 * two bots offer the same name, so sorting ties and ambiguity come from the same data. Some tests
 * pick entries from that list by position, so its order matters as well as its content.
 */
#include "messaging/slash_commands.h"

#include <QTest>

using namespace zephrin;
using namespace Qt::StringLiterals;

namespace {

CommandRecord command(const QString& id, const QString& name, const QString& bot,
                      const QString& description = {}, QList<CommandOption> options = {}) {
    CommandRecord c;
    c.id = id;
    c.name = name;
    c.botDisplayName = bot;
    c.description = description;
    c.options = std::move(options);
    return c;
}

// Index 0 must stay roll-dice and index 2 help. A new entry containing "ro", "ol" or "help" may
// also change the expected suggestion rows.
const QList<CommandRecord> kCommands{
    command(u"roll-dice"_s, u"roll"_s, u"Dice Bot"_s, u"Roll some dice"_s,
            {{u"sides"_s, true}, {u"count"_s, false}}),
    command(u"roll-help"_s, u"roll"_s, u"Helper Bot"_s, u"Roll a topic"_s),
    command(u"help"_s, u"help"_s, u"Helper Bot"_s, u"Ask for help"_s),
    command(u"poll"_s, u"poll"_s, u"Vote Bot"_s, u"Start a vote"_s),
};

// Keeps the input order, so comparing ids checks ranking as well as membership.
QStringList idsOf(const QList<CommandRecord>& commands) {
    QStringList ids;
    for (const CommandRecord& c : commands)
        ids.append(c.id);
    return ids;
}

} // namespace

class TestSlashCommands : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this first, then calls parsesCommandDrafts once per row; column names and types
    // must match its QFETCH lines.
    void parsesCommandDrafts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isCommand");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("arguments");
        // Outer blanks are dropped and the name is lowercased, but the double space inside the
        // arguments survives.
        QTest::newRow("name and arguments") << u"  /Roll 2d6  now "_s << true << u"roll"_s << u"2d6  now"_s;
        QTest::newRow("name alone") << u"/help"_s << true << u"help"_s << u""_s;
        QTest::newRow("slash alone") << u"/"_s << false << u""_s << u""_s;
        QTest::newRow("slash then space") << u"/ roll"_s << false << u""_s << u""_s;
        QTest::newRow("slash later") << u"see /roll"_s << false << u""_s << u""_s;
    }
    void parsesCommandDrafts() {
        QFETCH(QString, text);
        QFETCH(bool, isCommand);
        QFETCH(QString, name);
        QFETCH(QString, arguments);
        const std::optional<CommandDraft> draft = parseCommandDraft(text);
        QCOMPARE(draft.has_value(), isCommand);
        // Rejected drafts hold no value to dereference. The parentheses around the braced value
        // stop the macro from splitting it at the comma.
        if (draft)
            QCOMPARE(*draft, (CommandDraft{name, arguments}));
    }

    void findsTheWordTheCaretIsIn() {
        QVERIFY(!commandWordAt(u"/roll 2"_s, 0)); // before the slash
        // Right after the slash the query is empty yet present, which is the input that lists
        // everything.
        QCOMPARE(commandWordAt(u"/roll 2"_s, 1)->query, QString());
        // Only the text between slash and caret counts: "Ro", lowercased.
        QCOMPARE(commandWordAt(u"/RoLl 2"_s, 3)->query, u"ro"_s);
        QCOMPARE(commandWordAt(u"/roll 2"_s, 5)->end, 5);
        QVERIFY(!commandWordAt(u"/roll 2"_s, 6)); // in the arguments
        QVERIFY(!commandWordAt(u"hi /roll"_s, 5));
    }

    void suggestsAndSorts_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("everything") << u""_s
                                    << QStringList{u"help"_s, u"poll"_s, u"roll-dice"_s, u"roll-help"_s};
        QTest::newRow("name start first, then name, then bot")
            << u"ro"_s << QStringList{u"roll-dice"_s, u"roll-help"_s};
        // roll-help matches through its bot, "Helper Bot", and so follows the command whose name
        // matches.
        QTest::newRow("description or bot") << u"help"_s << QStringList{u"help"_s, u"roll-help"_s};
        QTest::newRow("inside a name") << u"ol"_s << QStringList{u"poll"_s, u"roll-dice"_s, u"roll-help"_s};
        QTest::newRow("nothing") << u"zz"_s << QStringList{};
    }
    void suggestsAndSorts() {
        QFETCH(QString, query);
        QFETCH(QStringList, ids);
        // A fixed locale keeps the expected order independent of the machine's settings.
        QCOMPARE(idsOf(suggestCommands(query, kCommands, QLocale(u"en-US"_s))), ids);
    }

    void keepsAtMostEight() {
        QList<CommandRecord> many;
        for (int i = 0; i < 12; ++i)
            many.append(command(u"c%1"_s.arg(i), u"cmd%1"_s.arg(i, 2, 10, QChar(u'0')), u"Bot"_s));
        QCOMPARE(suggestCommands({}, many, QLocale(u"en-US"_s)).size(), 8);
    }

    void appliesTheNameWithOneSpace_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("caretAfter");
        QTest::newRow("at the end") << u"/ro"_s << 3 << u"/roll "_s << 6;
        // The whole word up to index 3 is replaced, not just the part before the caret. The
        // existing space is reused, and the caret lands after it, at 6.
        QTest::newRow("before arguments") << u"/ro 2d6"_s << 2 << u"/roll 2d6"_s << 6;
        QTest::newRow("word glued to text") << u"/rox"_s << 2 << u"/roll "_s << 6;
    }
    void appliesTheNameWithOneSpace() {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(QString, result);
        QFETCH(int, caretAfter);
        const std::optional<CommandWord> word = commandWordAt(text, caret);
        // QVERIFY returns from the test on failure, so the dereference below is never reached
        // without a word.
        QVERIFY(word);
        const AppliedCommand applied = applyCommand(text, *word, kCommands.first());
        QCOMPARE(applied.text, result);
        QCOMPARE(applied.caret, caretAfter);
    }

    void writesTheSyntaxLine() {
        QCOMPARE(commandSyntax(kCommands[0]), u"/roll <sides> [count]"_s);
        QCOMPARE(commandSyntax(kCommands[2]), u"/help"_s);
    }

    void resolvesAmbiguousNamesOnlyByChoice() {
        const CommandResolution unpicked = resolveCommand(u"roll"_s, kCommands, {});
        // The count separates an ambiguous name (2) from an unknown one (0), as both leave the
        // command unset.
        QCOMPARE(unpicked.candidates, 2);
        QVERIFY(!unpicked.command);
        QCOMPARE(resolveCommand(u"roll"_s, kCommands, u"roll-help"_s).command->id, u"roll-help"_s);
        QCOMPARE(resolveCommand(u"help"_s, kCommands, {}).command->id, u"help"_s);
        // A choice whose name no longer matches is not used.
        QCOMPARE(resolveCommand(u"help"_s, kCommands, u"roll-dice"_s).command->id, u"help"_s);
        const CommandResolution unknown = resolveCommand(u"nope"_s, kCommands, {});
        QCOMPARE(unknown.candidates, 0);
        QVERIFY(!unknown.command);
    }
};

// The moc include below is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestSlashCommands)
#include "tst_slash_commands.moc"
