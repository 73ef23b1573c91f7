/*
 * Checks the permission rules as plain functions: the server-wide set from a member's roles, the
 * channel set after category and channel rules, who may moderate whom, and the listing order of
 * permission names. The inputs are a fixed role table and small rule builders, so no service is
 * started and no test leaves state for another. The channel and moderation checks are tables: Qt
 * Test calls the slot ending in _data first and then runs the matching slot once for each row.
 */
#include "community/permission_calculator.h"

#include <QTest>

using namespace permissions;

namespace {

// Builds a set, so neither the order nor a repeated name in the list affects a comparison.
QSet<QString> names(std::initializer_list<const char*> list) {
    QSet<QString> set;
    for (const char* name : list)
        set.insert(QString::fromLatin1(name));
    return set;
}

// Roles of the table: the default role grants viewing and sending; "mod" kicks; "admin" is
// Administrator; "muted" is a plain role.
const QList<RoleGrant> kRoles{{"everyone", names({"ViewChannel", "SendMessages"}), true},
                              {"mod", names({"KickMembers"}), false},
                              {"admin", names({"Administrator"}), false},
                              {"muted", {}, false}};

// The three builders take the allowed names first and the denied names second; swapping them turns
// a grant into a refusal without a compile error. This one leaves the id empty, because the rule
// is not tied to one role or member.
Rule everyone(QSet<QString> allow, QSet<QString> deny) {
    return {Rule::Target::Everyone, {}, std::move(allow), std::move(deny)};
}
Rule role(const QString& id, QSet<QString> allow, QSet<QString> deny) {
    return {Rule::Target::Role, id, std::move(allow), std::move(deny)};
}
Rule member(const QString& id, QSet<QString> allow, QSet<QString> deny) {
    return {Rule::Target::Member, id, std::move(allow), std::move(deny)};
}

} // namespace

class TestPermissionCalculator : public QObject {
    Q_OBJECT

private slots:
    // Each case starts from the default role, which applies even though the member's role list is
    // empty. A further role adds to it: "mod" turns two permissions into three.
    void serverWide() {
        QCOMPARE(serverPermissions({"u", false, {}}, kRoles), names({"ViewChannel", "SendMessages"}));
        QCOMPARE(serverPermissions({"u", false, {"mod"}}, kRoles),
                 names({"ViewChannel", "SendMessages", "KickMembers"}));
        // An administrator and the owner both hold the full catalogue. The owner gets it with no
        // role at all, so ownership alone is enough.
        QCOMPARE(serverPermissions({"u", false, {"admin"}}, kRoles).size(), all().size());
        QCOMPARE(serverPermissions({"u", true, {}}, kRoles).size(), all().size());
        // A role id the server does not have grants nothing.
        QCOMPARE(serverPermissions({"u", false, {"ghost"}}, kRoles), names({"ViewChannel", "SendMessages"}));
    }

    // Each row must stream its values in the order and with the exact types of the columns: role
    // ids, category rules, channel rules, then the expected view and send results.
    void channel_data() {
        QTest::addColumn<QSet<QString>>("roleIds");
        QTest::addColumn<QList<Rule>>("categoryRules");
        QTest::addColumn<QList<Rule>>("channelRules");
        QTest::addColumn<bool>("view");
        QTest::addColumn<bool>("send");

        // A typed empty list, because a bare {} has no type that the row's stream operator could
        // match to the column.
        const QList<Rule> none;
        QTest::newRow("no rules: the server-wide set") << QSet<QString>{} << none << none << true << true;
        QTest::newRow("everyone denied sending")
            << QSet<QString>{} << none << QList<Rule>{everyone({}, names({"SendMessages"}))} << true << false;
        QTest::newRow("a role allow beats the everyone deny")
            << QSet<QString>{"mod"} << none
            << QList<Rule>{everyone({}, names({"SendMessages"})), role("mod", names({"SendMessages"}), {})}
            << true << true;
        // The member holds both roles. The deny from "muted" does not stick, because the allow
        // from "mod" wins between roles, so sending stays true.
        QTest::newRow("a role allow beats another role's deny")
            << QSet<QString>{"mod", "muted"} << none
            << QList<Rule>{role("muted", {}, names({"SendMessages"})),
                           role("mod", names({"SendMessages"}), {})}
            << true << true;
        QTest::newRow("a role deny alone holds")
            << QSet<QString>{"muted"} << none << QList<Rule>{role("muted", {}, names({"SendMessages"}))}
            << true << false;
        QTest::newRow("rules of roles the member lacks do nothing")
            << QSet<QString>{} << none << QList<Rule>{role("mod", {}, names({"ViewChannel"}))} << true
            << true;
        // Here the role allow would keep sending, but the rule for member "u" denies it, and the
        // rule for the single member outranks those of his roles.
        QTest::newRow("the member rule has the last word")
            << QSet<QString>{"mod"} << none
            << QList<Rule>{role("mod", names({"SendMessages"}), {}), member("u", {}, names({"SendMessages"}))}
            << true << false;
        // The default role grants ViewChannel, the category takes it away and the channel's own
        // rule gives it back, so the channel level is applied after the category level.
        QTest::newRow("category hides, channel shows again")
            << QSet<QString>{} << QList<Rule>{everyone({}, names({"ViewChannel"}))}
            << QList<Rule>{everyone(names({"ViewChannel"}), {})} << true << true;
        // Only ViewChannel is removed. SendMessages stays in the set, so a caller cannot read the
        // lack of viewing as the lack of sending.
        QTest::newRow("category hides, inherited by the channel")
            << QSet<QString>{} << QList<Rule>{everyone({}, names({"ViewChannel"}))} << none << false << true;
        // The member lists no roles, yet the rule applies: "everyone" is the id of the entry
        // marked as default in the role table.
        QTest::newRow("a rule on the default role reads like everyone")
            << QSet<QString>{} << none << QList<Rule>{role("everyone", {}, names({"ViewChannel"}))} << false
            << true;
        // Both the category deny and the member deny would take something away from another
        // member; for an administrator neither has an effect.
        QTest::newRow("administrator ignores rules")
            << QSet<QString>{"admin"} << QList<Rule>{everyone({}, names({"ViewChannel"}))}
            << QList<Rule>{member("u", {}, names({"SendMessages"}))} << true << true;
    }

    void channel() {
        QFETCH(QSet<QString>, roleIds);
        QFETCH(QList<Rule>, categoryRules);
        QFETCH(QList<Rule>, channelRules);
        QFETCH(bool, view);
        QFETCH(bool, send);
        // The user id "u" has to match the id used in the member rules of the table, or those rows
        // would test nothing.
        const QSet<QString> granted =
            channelPermissions({"u", false, roleIds}, kRoles, categoryRules, channelRules);
        // Administrator counts as holding either permission, so the check accepts a result that
        // carries only that name as well as one that lists everything.
        QCOMPARE(granted.contains("ViewChannel") || granted.contains("Administrator"), view);
        QCOMPARE(granted.contains("SendMessages") || granted.contains("Administrator"), send);
    }

    // Administrator comes only from a server role. If a channel rule could add it, the right to
    // edit one channel's rules would open the whole server.
    void channelRuleCannotGrantAdministrator() {
        const QSet<QString> granted =
            channelPermissions({"u", false, {}}, kRoles, {}, {everyone(names({"Administrator"}), {})});
        QVERIFY(!granted.contains("Administrator"));
    }

    void moderation_data() {
        QTest::addColumn<bool>("actorIsOwner");
        QTest::addColumn<bool>("actorHasPermission");
        QTest::addColumn<int>("actorRank");
        QTest::addColumn<bool>("targetIsOwner");
        QTest::addColumn<int>("targetRank");
        QTest::addColumn<bool>("self");
        QTest::addColumn<bool>("allowed");

        // The owner needs neither the permission nor a rank: 0 against 9 is still allowed.
        QTest::newRow("owner on anyone") << true << false << 0 << false << 9 << false << true;
        // Ownership does not lift the ban on acting on oneself.
        QTest::newRow("owner on himself") << true << true << 0 << true << 0 << true << false;
        QTest::newRow("lower rank") << false << true << 5 << false << 4 << false << true;
        // The actor must stand strictly higher: 5 against 4 passes, 5 against 5 does not.
        QTest::newRow("same rank") << false << true << 5 << false << 5 << false << false;
        QTest::newRow("higher rank") << false << true << 5 << false << 6 << false << false;
        // A higher rank does not replace the permission: 5 against 0 is refused.
        QTest::newRow("without the permission") << false << false << 5 << false << 0 << false << false;
        // By rank alone 9 against 0 would pass; the target being the owner overrides that.
        QTest::newRow("on the owner") << false << true << 9 << true << 0 << false << false;
        QTest::newRow("on himself") << false << true << 5 << false << 5 << true << false;
        QTest::newRow("rank 0 acts on nobody") << false << true << 0 << false << 0 << false << false;
    }

    void moderation() {
        QFETCH(bool, actorIsOwner);
        QFETCH(bool, actorHasPermission);
        QFETCH(int, actorRank);
        QFETCH(bool, targetIsOwner);
        QFETCH(int, targetRank);
        QFETCH(bool, self);
        QFETCH(bool, allowed);
        const Standing actor{"actor", actorIsOwner, actorRank};
        // Acting on oneself is expressed by giving both standings the same id.
        const Standing target{self ? "actor" : "target", targetIsOwner, targetRank};
        QCOMPARE(mayModerate(actor, actorHasPermission, target), allowed);
    }

    void orderedFollowsTheCatalogue() {
        // A set has no order of its own, so the expected sequence can come only from the
        // catalogue.
        QCOMPARE(ordered(names({"Stream", "Administrator", "ViewChannel"})),
                 (QStringList{"Administrator", "ViewChannel", "Stream"}));
        // A name the catalogue does not know is dropped instead of being appended at the end.
        QCOMPARE(ordered(names({"NotAPermission"})), QStringList{});
    }
};

QTEST_GUILESS_MAIN(TestPermissionCalculator)
#include "tst_localservice_permissions.moc"
