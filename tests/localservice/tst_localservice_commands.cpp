/*
 * Runs the command parser, the option binder, the demo bots, the bot user name maker and the send
 * pacing directly, with no server, so expected values can be exact. Most tests are table-driven: a
 * slot ending in `_data` fills rows, and Qt Test then runs the slot of the same name once per row.
 * Chance and time come in from outside, through a scripted random source and a hand-moved clock,
 * which is why answers and waiting times can be written as constants. The pacing tests share one
 * pattern: set the clock, `record` a send, move the clock, then ask `refusal`.
 */
#include "core/clock.h"
#include "core/random_source.h"
#include "interactions/bot_accounts.h"
#include "interactions/command_input.h"
#include "interactions/demo_bots.h"
#include "messaging/channel_access.h"
#include "messaging/send_pacing.h"

#include <QTest>

namespace {
using Options = QList<CommandRow::Option>;
using Values = QHash<QString, QString>;

// Hands out the faces a test wants, in order, and keeps the ranges it was asked for.
class ScriptedRandom final : public RandomSource {
public:
    // An empty list is fine for rows that expect no draw, since `between` falls back to the low
    // end instead of reading past the list.
    explicit ScriptedRandom(QList<int> faces)
        : m_faces(std::move(faces)) {}

    // Logs the range before choosing a face, so a test can tell both how many draws took place and
    // with which bounds. The face is clamped as a real source would be: a scripted 9 asked for in
    // 1..6 comes back as 6, and an exhausted script gives `low`.
    int between(int low, int high) override {
        ranges.append(QStringLiteral("%1..%2").arg(low).arg(high));
        const int face = m_faces.isEmpty() ? low : m_faces.takeFirst();
        return qBound(low, face, high);
    }

    // One "low..high" entry per call, in call order; 2d6 leaves "1..6" twice. It stays empty as
    // long as nothing is drawn.
    QStringList ranges;

private:
    // Used up from the front, so a script serves a single run and must be built anew for the next
    // one.
    QList<int> m_faces;
};

// Time stands still until a test assigns `now`. The tests do so after handing the clock to
// `SendPacing`, so the clock must outlive the pacing object built on it.
class ManualClock final : public Clock {
public:
    qint64 nowMs() const override { return now; }
    // Milliseconds since the epoch, the same instant the bot answers are computed from: 2023-11-14
    // 22:13:20 UTC. The pacing tests use it as their zero point and depend just on differences
    // from it.
    qint64 now = 1'700'000'000'000;
};

// Builds an access record with the fields these tests depend on and leaves the others at their
// defaults. The server is the same throughout, so cases differ by user, channel, slow mode and
// permissions. A `slowmodeSeconds` of 0 means no slow mode; the default grants are those of an
// ordinary member, who is subject to it.
ChannelAccess accessFor(const QString& userId, const QString& channelId, int slowmodeSeconds,
                        const QStringList& granted = {"ViewChannel", "SendMessages"}) {
    ChannelAccess access;
    access.server.subject.userId = userId;
    access.channel.id = channelId;
    access.channel.serverId = QStringLiteral("server");
    access.channel.type = QStringLiteral("text");
    access.channel.slowmodeSeconds = slowmodeSeconds;
    access.granted = QSet<QString>(granted.begin(), granted.end());
    return access;
}

// Turns "no refusal" into an empty string, so a table row can expect either an error code or ""
// and one comparison covers both.
QString codeOf(const std::optional<ApiError>& error) {
    return error ? error->code : QString();
}

// What went wrong, for a failure message; the error is only there when nothing else is.
template <typename T> QByteArray failure(const Outcome<T>& outcome) {
    // The success case has to be tested first, because `QVERIFY2` may build its message even when
    // the check passes and there is no error to read then.
    return outcome ? QByteArray()
                   : (outcome.error().code + QStringLiteral(": ") + outcome.error().message).toUtf8();
}

// Gives -1 both when there is no error and when the error carries no whole number under that key.
// As 0 is never an expected wait, rows can use -1 for "allowed", and a refusal without a waiting
// time fails the comparison instead of passing as 0.
int retryAfter(const std::optional<ApiError>& error) {
    return error ? error->metadata.value("retryAfterSeconds").toInt(-1) : -1;
}
} // namespace

// The pure rules of slash commands and of how often one may send: parsing what was typed,
// matching arguments to options, the demo bots' answers, bot user names, slow mode and the
// burst limit.
class TestCommands : public QObject {
    Q_OBJECT

private slots:
    void typedCommands_data() {
        QTest::addColumn<QString>("rawInput");
        QTest::addColumn<QString>("name"); // empty: refused as badly formed
        QTest::addColumn<QString>("arguments");
        QTest::newRow("name only") << "/roll"
                                   << "roll"
                                   << "";
        QTest::newRow("name and arguments") << "/roll 20"
                                            << "roll"
                                            << "20";
        // Trimming applies to the outside: the space, the newline and the gap after the name go,
        // while the two spaces inside "10m  stand up" survive. Collapsing inner gaps is left to
        // `bindOptions`.
        QTest::newRow("outer whitespace") << "  /remind 10m  stand up \n"
                                          << "remind"
                                          << "10m  stand up";
        // Lower-casing stops at the name. "2D6" keeps its capital, so whoever reads the arguments
        // must cope with either case.
        QTest::newRow("name lower-cased") << "/ROLL 2D6"
                                          << "roll"
                                          << "2D6";
        QTest::newRow("tab after the name") << "/roll\t6"
                                            << "roll"
                                            << "6";
        // Names are not limited to ASCII, and lower-casing must handle Ş as well.
        QTest::newRow("non-ASCII name") << QStringLiteral("/ŞANS 6") << QStringLiteral("şans") << "6";
        QTest::newRow("no slash") << "roll 6"
                                  << ""
                                  << "";
        QTest::newRow("slash later") << "please /roll"
                                     << ""
                                     << "";
        QTest::newRow("slash alone") << "/"
                                     << ""
                                     << "";
        QTest::newRow("space after the slash") << "/ roll"
                                               << ""
                                               << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        QTest::newRow("blank") << " \t "
                               << ""
                               << "";
    }

    void typedCommands() {
        QFETCH(QString, rawInput);
        QFETCH(QString, name);
        QFETCH(QString, arguments);
        const Outcome<TypedCommand> typed = parseTypedCommand(rawInput);
        if (name.isEmpty()) {
            // The refusal branch has to return early: a refused outcome holds no value, so the
            // comparisons on `typed->` below must not be reached.
            QVERIFY(!typed);
            QCOMPARE(typed.error().code, QStringLiteral("messages.command_format_invalid"));
            QCOMPARE(typed.error().status, 400);
            return;
        }
        QVERIFY2(typed.ok(), failure(typed));
        QCOMPARE(typed->name, name);
        QCOMPARE(typed->arguments, arguments);
    }

    // Covers how free text is split over options in their declared order. Earlier options take one
    // word and the last takes all that remains. The flag beside an option name tells whether it is
    // required.
    void optionBinding_data() {
        QTest::addColumn<Options>("options");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<Values>("values");
        QTest::addColumn<QString>("missing"); // "-": refused without naming an option
        const Options remind{{"when", true}, {"what", true}};
        const Options roll{{"sides", false}};
        const Options mixed{{"target", true}, {"reason", false}};
        QTest::newRow("all given") << remind << "10m stand up"
                                   << Values{{"when", "10m"}, {"what", "stand up"}} << "";
        // The first word goes to `when`, the rest to `what`. Runs of spaces shrink to one, so
        // "water   the plants" is bound as "water the plants".
        QTest::newRow("last option takes the rest")
            << remind << "1h  water   the plants" << Values{{"when", "1h"}, {"what", "water the plants"}}
            << "";
        QTest::newRow("second required missing") << remind << "10m" << Values{} << "what";
        // With both options missing, the error names the first in declared order, `when`, not
        // `what`.
        QTest::newRow("first required missing") << remind << "" << Values{} << "when";
        // An optional option left out gets no entry at all, not an empty string; the bots see its
        // absence and apply their default.
        QTest::newRow("optional absent") << roll << "" << Values{} << "";
        QTest::newRow("optional given") << roll << "20" << Values{{"sides", "20"}} << "";
        QTest::newRow("single option takes everything")
            << roll << "20 please" << Values{{"sides", "20 please"}} << "";
        QTest::newRow("optional after required absent")
            << mixed << "ayse" << Values{{"target", "ayse"}} << "";
        QTest::newRow("no options, no arguments") << Options{} << "" << Values{} << "";
        // Surplus text is refused rather than dropped, but no option is to blame, hence the "-"
        // marker.
        QTest::newRow("no options, an argument") << Options{} << "extra" << Values{} << "-";
    }

    void optionBinding() {
        QFETCH(Options, options);
        QFETCH(QString, arguments);
        // The `Values` alias is needed here: written out, the comma in the hash type would split
        // the macro's arguments.
        QFETCH(Values, values);
        QFETCH(QString, missing);
        const Outcome<Values> bound = bindOptions(options, arguments);
        if (!missing.isEmpty()) {
            QVERIFY(!bound);
            QCOMPARE(bound.error().code, QStringLiteral("messages.command_validation_failed"));
            // The "-" marker is mapped to an empty string, which is also what reading an absent
            // "option" entry gives.
            QCOMPARE(bound.error().metadata.value("option").toString(), missing == "-" ? QString() : missing);
            return;
        }
        QVERIFY2(bound.ok(), failure(bound));
        QCOMPARE(bound.value(), values);
    }

    // Two bots answer `roll` with different options, `sides` and `dice`, so the bot name is part
    // of choosing the answer. Rows starting with "!" give no faces and expect no ranges, because
    // checks must come before the first draw.
    void botAnswers_data() {
        QTest::addColumn<QString>("bot");
        QTest::addColumn<QString>("command");
        QTest::addColumn<Values>("options");
        QTest::addColumn<QList<int>>("faces");
        QTest::addColumn<QString>("answer"); // "!option": refused for that option
        QTest::addColumn<QStringList>("ranges");
        QTest::newRow("dice, default sides")
            << "Dice Bot"
            << "roll" << Values{} << QList<int>{4} << QStringLiteral("🎲 Ayşe rolled 4 (1–6)")
            << QStringList{"1..6"};
        QTest::newRow("dice, twenty sides")
            << "Dice Bot"
            << "roll" << Values{{"sides", "20"}} << QList<int>{20}
            << QStringLiteral("🎲 Ayşe rolled 20 (1–20)") << QStringList{"1..20"};
        QTest::newRow("dice, one side")
            << "Dice Bot"
            << "roll" << Values{{"sides", "1"}} << QList<int>{} << "!sides" << QStringList{};
        QTest::newRow("dice, too many sides")
            << "Dice Bot"
            << "roll" << Values{{"sides", "1001"}} << QList<int>{} << "!sides" << QStringList{};
        QTest::newRow("dice, words") << "Dice Bot"
                                     << "roll" << Values{{"sides", "six"}} << QList<int>{} << "!sides"
                                     << QStringList{};
        QTest::newRow("dice, negative")
            << "Dice Bot"
            << "roll" << Values{{"sides", "-6"}} << QList<int>{} << "!sides" << QStringList{};
        QTest::newRow("game, default d20")
            << "Game Bot"
            << "roll" << Values{} << QList<int>{17} << QStringLiteral("🎮 Ayşe rolled 1d20: 17")
            << QStringList{"1..20"};
        // Two dice mean two draws of 1..6; the script gives 3 and 5, and the answer lists both
        // before the sum 8. With a single die, as in the d20 row, the sum is left out.
        QTest::newRow("game, 2d6") << "Game Bot"
                                   << "roll" << Values{{"dice", "2d6"}} << QList<int>{3, 5}
                                   << QStringLiteral("🎮 Ayşe rolled 2d6: 3 + 5 = 8")
                                   << QStringList{"1..6", "1..6"};
        // Notation is read without regard to case and echoed in lower case, so "3D4" is answered
        // as "3d4".
        QTest::newRow("game, upper-case D")
            << "Game Bot"
            << "roll" << Values{{"dice", "3D4"}} << QList<int>{1, 2, 4}
            << QStringLiteral("🎮 Ayşe rolled 3d4: 1 + 2 + 4 = 7") << QStringList{"1..4", "1..4", "1..4"};
        QTest::newRow("game, zero dice")
            << "Game Bot"
            << "roll" << Values{{"dice", "0d6"}} << QList<int>{} << "!dice" << QStringList{};
        QTest::newRow("game, 21 dice")
            << "Game Bot"
            << "roll" << Values{{"dice", "21d6"}} << QList<int>{} << "!dice" << QStringList{};
        QTest::newRow("game, not notation")
            << "Game Bot"
            << "roll" << Values{{"dice", "d6"}} << QList<int>{} << "!dice" << QStringList{};
        // 2023-11-14 22:13:20 UTC plus ten minutes.
        QTest::newRow("remind in minutes")
            << "Helper Bot"
            << "remind" << Values{{"when", "10m"}, {"what", "stand up"}} << QList<int>{}
            << QStringLiteral("⏰ Reminder set for 2023-11-14 22:23 UTC (in 10m): stand up") << QStringList{};
        // One day added to 22:13:20 lands on the next date at the same time, and the unit is
        // echoed as "1d" although "1D" was given.
        QTest::newRow("remind in a day, upper case")
            << "Helper Bot"
            << "remind" << Values{{"when", "1D"}, {"what", "ship it"}} << QList<int>{}
            << QStringLiteral("⏰ Reminder set for 2023-11-15 22:13 UTC (in 1d): ship it") << QStringList{};
        // Seconds are cut off, not rounded: 22:13:20 plus 30 s is 22:13:50 and is shown as 22:13.
        // Without text the sentence ends in a full stop instead of a colon.
        QTest::newRow("remind without text")
            << "Helper Bot"
            << "remind" << Values{{"when", "30s"}} << QList<int>{}
            << QStringLiteral("⏰ Reminder set for 2023-11-14 22:13 UTC (in 30s).") << QStringList{};
        QTest::newRow("remind, no unit")
            << "Helper Bot"
            << "remind" << Values{{"when", "10"}, {"what", "x"}} << QList<int>{} << "!when" << QStringList{};
        QTest::newRow("remind, zero")
            << "Helper Bot"
            << "remind" << Values{{"when", "0m"}, {"what", "x"}} << QList<int>{} << "!when" << QStringList{};
        QTest::newRow("remind, over a year") << "Helper Bot"
                                             << "remind" << Values{{"when", "366d"}, {"what", "x"}}
                                             << QList<int>{} << "!when" << QStringList{};
        // Not knowing a command counts as a successful answer, with text for the channel, and not
        // as a validation error.
        QTest::newRow("unknown command")
            << "Helper Bot"
            << "help" << Values{} << QList<int>{}
            << QStringLiteral("🤖 Helper Bot does not know how to answer /help yet.") << QStringList{};
    }

    void botAnswers() {
        QFETCH(QString, bot);
        QFETCH(QString, command);
        QFETCH(Values, options);
        QFETCH(QList<int>, faces);
        QFETCH(QString, answer);
        QFETCH(QStringList, ranges);
        ScriptedRandom random(faces);
        const Outcome<QString> answered =
            demoBotAnswer({bot, command, QStringLiteral("Ayşe"), options, 1'700'000'000'000}, random);
        if (answer.startsWith('!')) {
            QVERIFY(!answered);
            QCOMPARE(answered.error().code, QStringLiteral("messages.command_validation_failed"));
            QCOMPARE(answered.error().metadata.value("option").toString(), answer.mid(1));
        } else {
            QVERIFY2(answered.ok(), failure(answered));
            QCOMPARE(answered.value(), answer);
        }
        // A refused command draws nothing: the dice stay as they were for the next one.
        QCOMPARE(random.ranges, ranges);
    }

    // Two separate objects with the same seed must give the same 50 faces, which shows that the
    // sequence depends on the seed and not on state shared between them.
    void theSeededSourceRepeatsItself() {
        SeededRandom first;
        SeededRandom second;
        first.reseed(2024);
        second.reseed(2024);
        QList<int> a;
        QList<int> b;
        for (int i = 0; i < 50; ++i) {
            a.append(first.between(1, 6));
            b.append(second.between(1, 6));
        }
        QCOMPARE(a, b);
        QVERIFY(std::all_of(a.begin(), a.end(), [](int face) { return face >= 1 && face <= 6; }));
        // A source stuck on one face would pass the two checks above, so at least one face must
        // differ from the first. The seed is fixed, so this cannot fail by bad luck on some runs.
        QVERIFY(std::any_of(a.begin(), a.end(), [&](int face) { return face != a.first(); }));
    }

    void botUsernames_data() {
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("username");
        QTest::newRow("two words") << "Dice Bot"
                                   << "dice-bot";
        // A run of spaces and punctuation becomes one hyphen, and none is left at either end.
        QTest::newRow("punctuation runs") << "  Helper -- Bot! "
                                          << "helper-bot";
        QTest::newRow("non-ASCII dropped") << QStringLiteral("Zar Botu ✦") << "zar-botu";
        // A single letter is too short to stand alone and gets "bot-" in front; with no usable
        // character left, as in the next row, the name is plain "bot".
        QTest::newRow("too short") << "Q"
                                   << "bot-q";
        QTest::newRow("nothing left") << QStringLiteral("✦✦") << "bot";
        // Cut to leave room for a suffix, should a person hold the name.
        QTest::newRow("long") << "The Extraordinarily Long Named Bot"
                              << "the-extraordinarily-lon";
    }

    void botUsernames() {
        QFETCH(QString, displayName);
        QFETCH(QString, username);
        QCOMPARE(botUsername(displayName), username);
    }

    // Each row sends at the given offsets (ms) and then asks at `askAt`.
    void pacing_data() {
        QTest::addColumn<int>("slowmodeSeconds");
        QTest::addColumn<QList<int>>("sentAt");
        QTest::addColumn<int>("askAt");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("retryAfterSeconds");
        const QString slow = "messages.slowmode_rate_limited";
        const QString burst = "messages.rate_limited";
        // Sends 100 ms apart, starting at 0, exactly as many as the burst limit allows. The one at
        // 0 is the oldest and decides when the limit lifts.
        QList<int> tenAtOnce;
        for (int i = 0; i < SendPacing::kBurstCount; ++i)
            tenAtOnce.append(i * 100);
        QTest::newRow("first send") << 30 << QList<int>{} << 0 << "" << -1;
        // After 1 ms, 29,999 ms of the 30 s remain, and waiting times round up to whole seconds:
        // 30.
        QTest::newRow("slow mode, right after") << 30 << QList<int>{0} << 1 << slow << 30;
        // Here 999 ms remain, which rounds up to 1; rounding down would tell the client to retry
        // at once and be refused again.
        QTest::newRow("slow mode, rounded up") << 30 << QList<int>{0} << 29'001 << slow << 1;
        QTest::newRow("slow mode, never 0 s") << 30 << QList<int>{0} << 29'999 << slow << 1;
        // The boundary belongs to the allowed side: exactly 30,000 ms after the last send, the
        // next may go.
        QTest::newRow("slow mode, over") << 30 << QList<int>{0} << 30'000 << "" << -1;
        QTest::newRow("no slow mode") << 0 << QList<int>{0} << 1 << "" << -1;
        // `mid(1)` drops the send at 0, leaving one fewer than the limit, so one more is still
        // accepted.
        QTest::newRow("burst, one short") << 0 << tenAtOnce.mid(1) << 1000 << "" << -1;
        // The window is ten seconds and the oldest send was at 0, so at 1000 there are 9000 ms to
        // wait, reported as 9.
        QTest::newRow("burst, full") << 0 << tenAtOnce << 1000 << burst << 9;
        QTest::newRow("burst, oldest about to leave") << 0 << tenAtOnce << 9'999 << burst << 1;
        // At 10,000 the send at 0 has just left the window, which frees one place even though the
        // others still count.
        QTest::newRow("burst, oldest left") << 0 << tenAtOnce << 10'000 << "" << -1;
        QTest::newRow("slow mode before burst") << 30 << QList<int>{0} << 5 << slow << 30;
    }

    void pacing() {
        QFETCH(int, slowmodeSeconds);
        QFETCH(QList<int>, sentAt);
        QFETCH(int, askAt);
        QFETCH(QString, code);
        QFETCH(int, retryAfterSeconds);
        ManualClock clock;
        // Kept apart because the clock moves in the loop; the offsets count from this start, not
        // from the previous send.
        const qint64 start = clock.now;
        SendPacing pacing(clock);
        const ChannelAccess access = accessFor("ayse", "slow", slowmodeSeconds);
        for (const int at : sentAt) {
            clock.now = start + at;
            pacing.record(access);
        }
        clock.now = start + askAt;
        // Asking does not count as sending. A send enters the tally through `record`, so the
        // caller has to make both calls, in that order: ask, then record once the send goes ahead.
        const std::optional<ApiError> refusal = pacing.refusal(access);
        QCOMPARE(codeOf(refusal), code);
        QCOMPARE(retryAfter(refusal), retryAfterSeconds);
        if (refusal)
            QCOMPARE(refusal->status, 429);
    }

    // The clock does not move in this test, so no limit can lift through time passing; differences
    // come from user, channel, setting or permission alone.
    void pacingIsPerUserAndSlowModePerChannel() {
        ManualClock clock;
        SendPacing pacing(clock);
        const ChannelAccess ayseSlow = accessFor("ayse", "slow", 30);
        pacing.record(ayseSlow);
        // Shows that the recorded send does block her; without this, the checks that others are
        // free would prove nothing.
        QVERIFY(pacing.refusal(ayseSlow));
        // Another user in the same channel, and the same user in another slow channel.
        QVERIFY(!pacing.refusal(accessFor("jonas", "slow", 30)));
        QVERIFY(!pacing.refusal(accessFor("ayse", "also-slow", 30)));
        // The channel's current setting counts: slow mode turned off frees her at once.
        QVERIFY(!pacing.refusal(accessFor("ayse", "slow", 0)));
        // Those who manage messages or channels are not slowed down; the burst limit still holds.
        for (const char* permission : {"ManageMessages", "EditChannels", "Administrator"}) {
            const ChannelAccess moderator = accessFor("liam", "slow", 30, {"ViewChannel", permission});
            // Recorded before asking, since an ordinary member would be refused at this point. The
            // three rounds stay below the burst limit, so a refusal here could come just from slow
            // mode.
            pacing.record(moderator);
            QVERIFY2(!pacing.refusal(moderator), permission);
        }
        const ChannelAccess moderator = accessFor("liam", "slow", 30, {"ManageMessages"});
        // Being exempt from slow mode does not stop sends from being counted; these fill the burst
        // window on top of those from the loop above.
        for (int i = 0; i < SendPacing::kBurstCount; ++i)
            pacing.record(moderator);
        QCOMPARE(codeOf(pacing.refusal(moderator)), QStringLiteral("messages.rate_limited"));
        // The burst counts across channels.
        QCOMPARE(codeOf(pacing.refusal(accessFor("liam", "general", 0))),
                 QStringLiteral("messages.rate_limited"));
    }

    void aBurstLimitOfZeroLiftsOnlyTheBurstLimit() {
        ManualClock clock;
        // The second argument replaces the default burst limit, and 0 turns it off rather than
        // forbidding all sends.
        SendPacing pacing(clock, 0);
        const ChannelAccess general = accessFor("ayse", "general", 0);
        // Three users share 1100 sends at one instant, about 367 apiece, so the history is long
        // for few senders while the limit is off.
        for (int i = 0; i < 1100; ++i)
            pacing.record(accessFor(QStringLiteral("user%1").arg(i % 3), "general", 0));
        // Three times the usual limit in the same millisecond, which a default `SendPacing` would
        // refuse.
        for (int i = 0; i < 3 * SendPacing::kBurstCount; ++i)
            pacing.record(general);
        QVERIFY(!pacing.refusal(general));
        const ChannelAccess slow = accessFor("ayse", "slow", 30);
        pacing.record(slow);
        QCOMPARE(codeOf(pacing.refusal(slow)), QStringLiteral("messages.slowmode_rate_limited"));
    }

    void pacingForgetsOnlyWhatNoLongerMatters() {
        ManualClock clock;
        SendPacing pacing(clock);
        // The longest slow mode is the hardest case for pruning: its last send must be remembered
        // far longer than the burst window needs.
        const ChannelAccess longSlow = accessFor("ayse", "slow", SendPacing::kSlowModeMaxSeconds);
        pacing.record(longSlow);
        // Enough other senders to make the tables prune themselves, an hour later.
        clock.now += 3'600'000;
        // Distinct names make 1100 separate entries, unlike the test above, which reuses three
        // users.
        for (int i = 0; i < 1100; ++i)
            pacing.record(accessFor(QStringLiteral("user%1").arg(i), "general", 0));
        QCOMPARE(codeOf(pacing.refusal(longSlow)), QStringLiteral("messages.slowmode_rate_limited"));
        // An hour has passed, so the wait must be the full time less 3600 s. This also proves the
        // original send time was kept, not replaced during pruning.
        QCOMPARE(retryAfter(pacing.refusal(longSlow)), SendPacing::kSlowModeMaxSeconds - 3600);
        // Moves to exactly the end of the slow mode, where sending is allowed again. The `LL`
        // makes the product 64-bit, like the clock's milliseconds.
        clock.now += (SendPacing::kSlowModeMaxSeconds - 3600) * 1000LL;
        QVERIFY(!pacing.refusal(longSlow));
    }
};

// Starts the tests without a GUI application, so no display is needed. The moc include must follow
// because the `Q_OBJECT` class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCommands)
#include "tst_localservice_commands.moc"
