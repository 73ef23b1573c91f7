/*
 * Checks the notification rules table by table: Qt Test calls each slot whose name ends in _data
 * first, then runs the slot of the same name once for every row it added. Each row carries inputs
 * and the expected result, which the test slot fetches by column name, so the names and types in a
 * pair of slots must agree. The rules are called with a fixed time and with lookups defined in the
 * test, so results don't depend on the clock or on stored users and roles.
 */
#include "notifications/notification_rules.h"

#include <QTest>

using namespace notificationRules;

// Qt Test stores column values by metatype, so these types must be declared before addColumn or
// QFETCH uses them. The macro has to stand at global scope, hence the qualified names. QList<Kind>
// needs no line of its own because Qt derives it from Kind.
Q_DECLARE_METATYPE(notificationRules::Kind)
Q_DECLARE_METATYPE(notificationRules::Level)
Q_DECLARE_METATYPE(std::optional<notificationRules::Kind>)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {
// The present moment in milliseconds for every mute row; a fixed value keeps the boundary row
// exact.
constexpr qint64 kNow = 1'700'000'000'000;

// The ids are 36 characters long and in lower case. The rows that shorten, lengthen or upper-case
// an id rely on both.
const QString kAyse = QStringLiteral("1b4e28ba-2fa1-11d2-883f-0016d3cca427");
const QString kJonas = QStringLiteral("6fa459ea-ee8a-3ca4-894e-db77e160355e");
const QString kModerators = QStringLiteral("886313e1-3b8a-5372-9b90-0c9aee199e5d");

QString user(const QString& id) {
    return "<@" + id + ">";
}
// The ampersand is all that separates a role token from a user token.
QString role(const QString& id) {
    return "<@&" + id + ">";
}
} // namespace

// Who is told what, which ids a message names, and how its text reads in a notification.
class TestNotificationRules : public QObject {
    Q_OBJECT

private slots:
    void chooseKind_data() {
        QTest::addColumn<QList<Kind>>("candidates");
        QTest::addColumn<Level>("level");
        QTest::addColumn<std::optional<qint64>>("mutedForMs"); // until now + this; nullopt: not muted
        QTest::addColumn<bool>("mentionsEnabled");
        QTest::addColumn<std::optional<Kind>>("expected");

        const QList<Kind> mention{Kind::UserTagged};
        const std::optional<qint64> never;
        // A row value must have exactly the column's type, so a plain number has to be wrapped in
        // the optional first.
        const auto muted = [](qint64 ms) { return std::optional<qint64>(ms); };
        QTest::newRow("mention") << mention << Level::Default << never << true
                                 << std::optional(Kind::UserTagged);
        QTest::newRow("mention, all messages")
            << mention << Level::AllMessages << never << true << std::optional(Kind::UserTagged);
        QTest::newRow("mention, mentions only")
            << mention << Level::MentionsOnly << never << true << std::optional(Kind::UserTagged);
        QTest::newRow("mention, nothing")
            << mention << Level::Nothing << never << true << std::optional<Kind>();
        QTest::newRow("reaction, nothing")
            << QList<Kind>{Kind::MessageReacted} << Level::Nothing << never << true << std::optional<Kind>();
        QTest::newRow("muted for a minute")
            << mention << Level::Default << muted(60'000) << true << std::optional<Kind>();
        // The mute ends at exactly kNow + 0, and an end equal to the present already counts as
        // over, so the mention gets through.
        QTest::newRow("mute ends now")
            << mention << Level::Default << muted(0) << true << std::optional(Kind::UserTagged);
        QTest::newRow("mute ended a minute ago")
            << mention << Level::Default << muted(-60'000) << true << std::optional(Kind::UserTagged);
        QTest::newRow("reply while muted") << QList<Kind>{Kind::ReplyReceived} << Level::AllMessages
                                           << muted(60'000) << true << std::optional<Kind>();

        QTest::newRow("mentions off") << mention << Level::Default << never << false << std::optional<Kind>();
        QTest::newRow("role mention, mentions off")
            << QList<Kind>{Kind::RoleTagged} << Level::Default << never << false << std::optional<Kind>();
        QTest::newRow("reaction, mentions off") << QList<Kind>{Kind::MessageReacted} << Level::Default
                                                << never << false << std::optional(Kind::MessageReacted);
        // Turning mentions off drops only the mention candidates. UserTagged goes, ReplyReceived
        // stays and becomes the result.
        QTest::newRow("reply that mentions, mentions off")
            << QList<Kind>{Kind::ReplyReceived, Kind::UserTagged} << Level::Default << never << false
            << std::optional(Kind::ReplyReceived);

        // The result goes by rank, not list position: UserTagged wins although RoleTagged comes
        // first.
        QTest::newRow("role, then by name")
            << QList<Kind>{Kind::RoleTagged, Kind::UserTagged} << Level::Default << never << true
            << std::optional(Kind::UserTagged);
        QTest::newRow("reply that mentions")
            << QList<Kind>{Kind::ReplyReceived, Kind::UserTagged} << Level::Default << never << true
            << std::optional(Kind::UserTagged);
        // Together with the two rows above, this fixes the order UserTagged, then RoleTagged, then
        // ReplyReceived.
        QTest::newRow("reply to a role member")
            << QList<Kind>{Kind::RoleTagged, Kind::ReplyReceived} << Level::Default << never << true
            << std::optional(Kind::RoleTagged);
        QTest::newRow("no reason") << QList<Kind>{} << Level::Default << never << true
                                   << std::optional<Kind>();
    }

    void chooseKind() {
        QFETCH(QList<Kind>, candidates);
        QFETCH(Level, level);
        QFETCH(std::optional<qint64>, mutedForMs);
        QFETCH(bool, mentionsEnabled);
        QFETCH(std::optional<Kind>, expected);
        // Turns the row's offset into an absolute end time: 60'000 becomes kNow + 60'000, while an
        // empty offset stays empty.
        const RecipientSettings settings{
            level, mutedForMs ? std::optional<qint64>(kNow + *mutedForMs) : std::nullopt, mentionsEnabled};
        // The namespace is spelled out because, inside the class, the bare name would find this
        // slot instead of the rule.
        QCOMPARE(notificationRules::chooseKind(candidates, settings, kNow), expected);
    }

    void levelNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("known");
        // These names must survive the round trip from text to Level and back unchanged.
        for (const char* name : {"Default", "AllMessages", "MentionsOnly", "Nothing"})
            QTest::newRow(name) << QString::fromLatin1(name) << true;
        QTest::newRow("lower case") << "nothing" << false;
        QTest::newRow("padded") << " Default" << false;
        QTest::newRow("empty") << "" << false;
    }

    void levelNames() {
        QFETCH(QString, name);
        QFETCH(bool, known);
        const std::optional<Level> level = levelFromName(name);
        QCOMPARE(level.has_value(), known);
        // An unknown name leaves the optional empty, and dereferencing it then would be undefined
        // behaviour.
        if (known)
            QCOMPARE(levelName(*level), name);
    }

    void mentionsIn_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QStringList>("userIds");
        QTest::addColumn<QStringList>("roleIds");

        QTest::newRow("none") << "hello @everyone" << QStringList{} << QStringList{};
        QTest::newRow("user") << "hi " + user(kAyse) << QStringList{kAyse} << QStringList{};
        QTest::newRow("role") << role(kModerators) + " help" << QStringList{} << QStringList{kModerators};
        // Five tokens give two lists, each in order of first appearance: users kJonas, kAyse and
        // one role. The repeats add nothing.
        QTest::newRow("both, in order, each once")
            << user(kJonas) + role(kModerators) + user(kAyse) + " " + user(kJonas) + role(kModerators)
            << QStringList{kJonas, kAyse} << QStringList{kModerators};
        // The upper-case form comes first, yet the expected id is in lower case, so ids are
        // normalised before duplicates are dropped.
        QTest::newRow("upper-case id is the same id")
            << user(kAyse.toUpper()) + user(kAyse) << QStringList{kAyse} << QStringList{};
        QTest::newRow("id one short") << "<@" + kAyse.left(35) + ">" << QStringList{} << QStringList{};
        QTest::newRow("id one long") << "<@" + kAyse + "0>" << QStringList{} << QStringList{};
        // The length is right at 36, so the characters alone must cause the rejection.
        QTest::newRow("not hexadecimal") << "<@" + QString(36, u'z') + ">" << QStringList{} << QStringList{};
        QTest::newRow("space inside") << "<@ " + kAyse + ">" << QStringList{} << QStringList{};
        QTest::newRow("inside other text") << "x<@" + kAyse + ">y" << QStringList{kAyse} << QStringList{};
    }

    void mentionsIn() {
        QFETCH(QString, content);
        QFETCH(QStringList, userIds);
        QFETCH(QStringList, roleIds);
        const Mentions mentions = notificationRules::mentionsIn(content);
        QCOMPARE(mentions.userIds, userIds);
        QCOMPARE(mentions.roleIds, roleIds);
    }

    void readablePreview_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("expected");

        QTest::newRow("plain") << "Ship it 🚀" << 300 << "Ship it 🚀";
        QTest::newRow("names") << user(kAyse) + " and " + role(kModerators) + ", look" << 300
                               << "@Ayşe and @Moderator, look";
        // Neither lookup knows this id, so generic words replace the tokens and no raw id reaches
        // the reader.
        QTest::newRow("unknown ids") << user(kJonas) + " " + role(kJonas) << 300 << "@mention @role";
        QTest::newRow("whitespace runs") << "  one\n\n two\tthree  " << 300 << "one two three";
        QTest::newRow("nothing readable") << " \n " << 300 << QString();
        QTest::newRow("exactly the limit") << "abcde" << 5 << "abcde";
        // The ellipsis counts towards the limit: four characters plus "…" make 5.
        QTest::newRow("over the limit") << "abcdef" << 5 << "abcd…";
        // The first four characters are "abc " and the trailing space is dropped before the
        // ellipsis, leaving a result shorter than the limit.
        QTest::newRow("space before the cut") << "abc defg" << 5 << "abc…";
        // 🚀 is two UTF-16 units; the cut falls between them.
        QTest::newRow("never half an emoji") << "abc🚀def" << 5 << "abc…";
        // The raw text has 42 characters, but "@Ayşe hi" has exactly 8, so nothing is cut. Names
        // must be filled in before the length is measured.
        QTest::newRow("names count, not tokens") << user(kAyse) + " hi" << 8 << "@Ayşe hi";
    }

    void readablePreview() {
        QFETCH(QString, content);
        QFETCH(int, maxLength);
        QFETCH(QString, expected);
        // A null string tells the rule that the id has no known name.
        const LabelLookup users = [](const QString& id) {
            return id == kAyse ? QStringLiteral("Ayşe") : QString();
        };
        const LabelLookup roles = [](const QString& id) {
            return id == kModerators ? QStringLiteral("Moderator") : QString();
        };
        const QString preview = notificationRules::readablePreview(content, users, roles, maxLength);
        QCOMPARE(preview, expected);
        // QString compares null and empty as equal, so the line above can't tell them apart. This
        // one requires a null result when nothing readable is left.
        QCOMPARE(preview.isNull(), expected.isNull());
    }
};

// Supplies main() with a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestNotificationRules)
#include "tst_localservice_notification_rules.moc"
