/*
 * Pins down who may do what on a server: what a permission list grants, how role rank limits
 * kicking, moving and role editing, and which menu entries and settings tabs open. The rank tests
 * build a fresh World per run and ask it for a PermissionSubject, which joins an actor's server
 * record, member record and the shared role hierarchy. The other tests build server or channel
 * records directly, without any ranks. In the rank tests a permission alone is not enough: the
 * actor must also stand strictly above the target, with exceptions for the owner and for acting on
 * oneself.
 */
#include "community_fixtures.h"
#include "i18n/i18n.h"
#include "community/permissions.h"

#include <QTest>

using namespace zephrin;
using namespace zephrin::testing;
using namespace Qt::StringLiterals;

namespace {

// One server: owner "owner"; roles admin (5, Administrator), mod (5, KickMembers), senior (6),
// roles (4, ManageRoles), low (2); the default role.
struct World {
    // Must stay above roles, whose initializer takes it; members are constructed in declaration
    // order.
    I18n i18n{[] { return u"en-US"_s; }};
    RoleHierarchy roles{{defaultRole(), role(u"admin"_s, 5, {}, false, {permission::Administrator}),
                         role(u"mod"_s, 5, {}, false, {permission::KickMembers}), role(u"senior"_s, 6),
                         role(u"roles"_s, 4, {}, false, {permission::ManageRoles}), role(u"low"_s, 2)},
                        i18n};
    // Rank comes from the roles listed here, so someone without roles has rank 0. With two roles
    // the higher one counts: kicker6 holds senior (6) and mod (5) and ranks 6.
    QHash<QString, MemberRecord> members{
        {u"owner"_s, member(u"owner"_s, u"Owner"_s, u"online"_s)},
        {u"admin5"_s, member(u"admin5"_s, u"A"_s, u"online"_s, {u"admin"_s})},
        {u"kicker6"_s, member(u"kicker6"_s, u"K"_s, u"online"_s, {u"senior"_s, u"mod"_s})},
        {u"mod5"_s, member(u"mod5"_s, u"M"_s, u"online"_s, {u"mod"_s})},
        {u"roles4"_s, member(u"roles4"_s, u"R"_s, u"online"_s, {u"roles"_s})},
        {u"low2"_s, member(u"low2"_s, u"L"_s, u"online"_s, {u"low"_s})},
        {u"plain"_s, member(u"plain"_s, u"P"_s, u"online"_s)},
        {u"rolesNoRank"_s, member(u"rolesNoRank"_s, u"N"_s, u"online"_s)},
    };
    // Server-wide lists as the service would send them to each user.
    QHash<QString, QStringList> serverPermissions{
        {u"admin5"_s, {permission::Administrator}},    {u"kicker6"_s, {permission::KickMembers}},
        {u"mod5"_s, {permission::KickMembers}},        {u"roles4"_s, {permission::ManageRoles}},
        {u"rolesNoRank"_s, {permission::ManageRoles}},
    };
    // Filled by subject(), one record per user, because the same server carries a different
    // permission list for each viewer.
    QHash<QString, ServerRecord> servers;

    // Builds the actor's view on first use and keeps it, so changes to serverPermissions must come
    // before the first call for that user. The result holds pointers into servers and members;
    // inserting into either hash can move its entries, so use a subject before asking for another
    // user's or adding members. An unknown id gets an empty permission list and a null member.
    PermissionSubject subject(const QString& userId) {
        if (!servers.contains(userId))
            servers.insert(userId, server(u"s"_s, u"owner"_s, serverPermissions.value(userId)));
        return {&servers[userId], userId, members.contains(userId) ? &members[userId] : nullptr, &roles};
    }
};

} // namespace

// Qt Test runs the slot ending in _data first, then calls the slot of the same name once per row,
// so the column names and types in both must match.
class TestPermissions : public QObject {
    Q_OBJECT

private slots:
    void serverAndChannelPermission_data() {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QStringList>("serverList");
        QTest::addColumn<QStringList>("channelList");
        QTest::addColumn<bool>("withChannelRecord");
        QTest::addColumn<bool>("server");
        QTest::addColumn<bool>("channel");
        const QStringList none;
        // The user asking is "me" in all rows, so an owner of "me" tests ownership and "x" leaves
        // only the lists to decide.
        QTest::newRow("owner") << u"me"_s << none << none << true << true << true;
        QTest::newRow("administrator supplies the name")
            << u"x"_s << QStringList{permission::Administrator} << QStringList{permission::Administrator}
            << true << true << true;
        QTest::newRow("named") << u"x"_s << QStringList{permission::KickMembers}
                               << QStringList{permission::KickMembers} << true << true << true;
        QTest::newRow("missing") << u"x"_s << QStringList{permission::SendMessages}
                                 << QStringList{permission::SendMessages} << true << false << false;
        // The channel check does not fall back on the server's list: KickMembers there gives true
        // for the server and false for the channel.
        QTest::newRow("channel without its list grants nothing")
            << u"x"_s << QStringList{permission::KickMembers} << none << true << true << false;
        // Ownership does not help without a channel record; the channel answer is false while the
        // server answer stays true.
        QTest::newRow("owner without a channel record") << u"me"_s << none << none << false << true << false;
    }

    void serverAndChannelPermission() {
        QFETCH(QString, owner);
        QFETCH(bool, withChannelRecord);
        const ServerRecord s = server(u"s"_s, owner, fetch<QStringList>("serverList"));
        const ChannelRecord c = channel(u"c"_s, 0, {}, ChannelType::Text, fetch<QStringList>("channelList"));
        QCOMPARE(hasServerPermission(&s, permission::KickMembers, u"me"_s), fetch<bool>("server"));
        QCOMPARE(hasChannelPermission(&s, withChannelRecord ? &c : nullptr, permission::KickMembers, u"me"_s),
                 fetch<bool>("channel"));
        // A null server must be refused before ownership or lists are considered, whatever the
        // row.
        QVERIFY(!hasServerPermission(nullptr, permission::KickMembers, u"me"_s));
    }

    void moderation_data() {
        QTest::addColumn<QString>("actor");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("kick");
        // Administrator replaces the missing permission name but not the rank: 5 is not above 5,
        // so the kick is refused.
        QTest::newRow("administrator cannot kick an equal rank") << u"admin5"_s << u"mod5"_s << false;
        QTest::newRow("administrator cannot kick a higher rank") << u"admin5"_s << u"kicker6"_s << false;
        QTest::newRow("administrator kicks a lower rank") << u"admin5"_s << u"low2"_s << true;
        // The permission arrives through mod (5) but the rank through senior (6), so 6 beats 5.
        // Rank is not tied to the role that grants the permission.
        QTest::newRow("rank 6 with the permission kicks rank 5") << u"kicker6"_s << u"admin5"_s << true;
        QTest::newRow("same permission, same rank") << u"mod5"_s << u"admin5"_s << false;
        QTest::newRow("member without roles kicks nobody") << u"plain"_s << u"low2"_s << false;
        // Rank would allow this one, 4 against 2; the missing KickMembers alone refuses it.
        QTest::newRow("without the permission") << u"roles4"_s << u"low2"_s << false;
        // The owner has no roles and so rank 0, below kicker6's 6. Only a separate ownership check
        // can refuse this.
        QTest::newRow("nobody touches the owner") << u"kicker6"_s << u"owner"_s << false;
        QTest::newRow("not oneself") << u"kicker6"_s << u"kicker6"_s << false;
        QTest::newRow("owner kicks anyone") << u"owner"_s << u"kicker6"_s << true;
        QTest::newRow("owner not itself") << u"owner"_s << u"owner"_s << false;
        QTest::newRow("without a member record") << u"stranger"_s << u"low2"_s << false;
    }

    void moderation() {
        World w;
        QFETCH(QString, actor);
        // value() returns an empty record for an id that is not in members, so a misspelt target
        // does not stop the test by itself.
        const MemberRecord target = w.members.value(fetch<QString>("target"));
        QCOMPARE(canModerateMember(w.subject(actor), target, permission::KickMembers), fetch<bool>("kick"));
    }

    void roleManagement_data() {
        QTest::addColumn<QString>("actor");
        QTest::addColumn<bool>("manageRoles");
        QTest::addColumn<bool>("manageDefault");
        QTest::addColumn<QStringList>("assignable");
        // The expected order is part of the check: highest rank first, admin before mod at the
        // shared rank 5, and the default role left out.
        QTest::newRow("owner") << u"owner"_s << true << true
                               << QStringList{u"senior"_s, u"admin"_s, u"mod"_s, u"roles"_s, u"low"_s};
        // Only roles strictly below rank 4 can be handed out, which excludes the actor's own role.
        // The default role is manageable yet not assignable.
        QTest::newRow("ManageRoles at rank 4") << u"roles4"_s << true << true << QStringList{u"low"_s};
        // Holding ManageRoles is not enough at rank 0: even the default role stays closed.
        QTest::newRow("ManageRoles at rank 0") << u"rolesNoRank"_s << false << false << QStringList{};
        // Administrator stands in for ManageRoles here, but mod at the same rank 5 stays out of
        // reach, leaving 4 and 2.
        QTest::newRow("administrator at rank 5")
            << u"admin5"_s << true << true << QStringList{u"roles"_s, u"low"_s};
        QTest::newRow("no ManageRoles") << u"kicker6"_s << false << false << QStringList{};
    }

    void roleManagement() {
        World w;
        const PermissionSubject s = w.subject(fetch<QString>("actor"));
        QCOMPARE(canManageRoles(s), fetch<bool>("manageRoles"));
        // The result is dereferenced, so World's role list has to keep its default role.
        QCOMPARE(canManageRole(s, *w.roles.defaultRole()), fetch<bool>("manageDefault"));
        QStringList assignable;
        for (const RoleRecord& r : assignableRoles(s))
            assignable.append(r.id);
        QCOMPARE(assignable, fetch<QStringList>("assignable"));
    }

    void memberRoles_data() {
        QTest::addColumn<QString>("actor");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("owner edits its own roles") << u"owner"_s << u"owner"_s << true;
        // Editing oneself is exempt from the rank comparison, since 4 against 4 would otherwise
        // fail. Kicking has no such exemption.
        QTest::newRow("ManageRoles edits its own roles") << u"roles4"_s << u"roles4"_s << true;
        QTest::newRow("ManageRoles edits a lower rank") << u"roles4"_s << u"low2"_s << true;
        QTest::newRow("ManageRoles not an equal or higher rank") << u"roles4"_s << u"mod5"_s << false;
        // By rank this would pass, 5 against 0, so the owner must be excluded explicitly.
        QTest::newRow("never the owner") << u"admin5"_s << u"owner"_s << false;
        QTest::newRow("a member without roles is rank 0") << u"roles4"_s << u"plain"_s << true;
        QTest::newRow("without ManageRoles") << u"kicker6"_s << u"low2"_s << false;
    }

    void memberRoles() {
        World w;
        QFETCH(QString, actor);
        QCOMPARE(canEditMemberRoles(w.subject(actor), w.members.value(fetch<QString>("target"))),
                 fetch<bool>("allowed"));
    }

    void moving() {
        World w;
        // Both inserts have to precede the first subject() call, which reads the permission list
        // once and takes a pointer to the member record.
        w.serverPermissions.insert(u"mover"_s, {permission::MoveMembers});
        w.members.insert(u"mover"_s, member(u"mover"_s, u"Mo"_s, u"online"_s, {u"low"_s}));
        // Moving oneself is allowed although rank 2 is not above rank 2; the next two lines
        // compare 2 with 0 and 2 with 4.
        QVERIFY(canMoveMember(w.subject(u"mover"_s), w.members[u"mover"_s]));
        QVERIFY(canMoveMember(w.subject(u"mover"_s), w.members[u"plain"_s]));
        QVERIFY(!canMoveMember(w.subject(u"mover"_s), w.members[u"roles4"_s]));
        // The self exemption covers rank only; without MoveMembers even moving oneself is refused.
        QVERIFY(!canMoveMember(w.subject(u"plain"_s), w.members[u"plain"_s]));
    }

    void serverMenu_data() {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<bool>("settings");
        QTest::addColumn<bool>("remove");
        QTest::addColumn<bool>("leave");
        // Remove and leave exclude each other: the owner can only remove the server, and others
        // can only leave it.
        QTest::newRow("owner") << u"me"_s << QStringList{} << true << true << false;
        QTest::newRow("server settings")
            << u"x"_s << QStringList{permission::ManageServerSettings} << true << false << true;
        QTest::newRow("roles") << u"x"_s << QStringList{permission::ManageRoles} << true << false << true;
        // Unlike hasServerPermission, the menu does not let Administrator stand in for the
        // settings permissions; one of them must be named in the list.
        QTest::newRow("administrator alone does not show settings")
            << u"x"_s << QStringList{permission::Administrator} << false << false << true;
        QTest::newRow("member") << u"x"_s << QStringList{permission::SendMessages} << false << false << true;
    }

    void serverMenu() {
        QFETCH(QString, owner);
        const ServerMenuOptions o =
            serverMenuOptions(server(u"s"_s, owner, fetch<QStringList>("list")), u"me"_s);
        QCOMPARE(o.settings, fetch<bool>("settings"));
        QCOMPARE(o.remove, fetch<bool>("remove"));
        QCOMPARE(o.leave, fetch<bool>("leave"));
    }

    void settingsTabs_data() {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<int>("first");
        QTest::addColumn<bool>("invites");
        // General is the fallback when no permission opens another tab.
        QTest::newRow("nothing: general") << QStringList{} << int(ServerSettingsTab::General) << false;
        QTest::newRow("edit channels")
            << QStringList{permission::EditChannels} << int(ServerSettingsTab::Permissions) << false;
        QTest::newRow("kick opens moderation")
            << QStringList{permission::KickMembers} << int(ServerSettingsTab::Moderation) << false;
        QTest::newRow("manage invites without create")
            << QStringList{permission::ManageInvites} << int(ServerSettingsTab::Invites) << true;
        // BanMembers comes first in the list but Emojis still wins, so the order of the tabs
        // decides and not the order of the permissions.
        QTest::newRow("emojis before moderation")
            << QStringList{permission::BanMembers, permission::ManageCustomEmoji}
            << int(ServerSettingsTab::Emojis) << false;
    }

    void settingsTabs() {
        // The owner is someone other than "me", so the answers rest on the list alone.
        const ServerRecord s = server(u"s"_s, u"owner"_s, fetch<QStringList>("list"));
        QCOMPARE(int(firstServerSettingsTab(&s, u"me"_s)), fetch<int>("first"));
        QCOMPARE(serverSettingsTabAllowed(&s, u"me"_s, ServerSettingsTab::Invites), fetch<bool>("invites"));
        // Seeing the invites tab is not the right to create one.
        QCOMPARE(hasServerPermission(&s, permission::CreateInvites, u"me"_s), false);
    }

    // Visibility is read from the channel's own list: ViewChannel or Administrator shows it, while
    // other names or no list hide it.
    void channelVisibility() {
        QVERIFY(channelVisible(channel(u"a"_s, 0, {}, ChannelType::Text, {permission::ViewChannel})));
        QVERIFY(channelVisible(channel(u"a"_s, 0, {}, ChannelType::Voice, {permission::Administrator})));
        QVERIFY(!channelVisible(channel(u"a"_s, 0, {}, ChannelType::Text, {permission::SendMessages})));
        QVERIFY(!channelVisible(channel(u"a"_s, 0)));
    }

    // Equal sizes plus the lookup mean that, with distinct catalogue names, each sits in exactly
    // one group: 25 grouped names leave no room for a duplicate or a stray. A new permission needs
    // a group as well as new counts here.
    void catalogueIsComplete() {
        QCOMPARE(permission::catalogue().size(), 25);
        QStringList grouped;
        for (const permission::Group& g : permission::groups())
            grouped += g.names;
        QCOMPARE(grouped.size(), 25);
        for (const permission::Entry& e : permission::catalogue())
            QVERIFY2(grouped.contains(e.name), qPrintable(e.name));
    }
};

// Runs on a QCoreApplication, so no display is needed. The .moc include below is required because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestPermissions)
#include "tst_permissions.moc"
