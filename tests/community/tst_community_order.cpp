/*
 * Checks how channels, roles and members are put in order for display. Each table builds small
 * records, runs the real ordering code and flattens the result into strings, so a failure shows
 * the whole order at once. Role hierarchies and label caches are made inside each test, while one
 * I18n object is shared and set to English before the first test. Two further tests cover Turkish
 * collation and the size of the label cache.
 */
#include "community/community_order.h"
#include "community_fixtures.h"
#include "i18n/i18n.h"

#include <QTest>

using namespace zephrin;
using namespace zephrin::testing;
using namespace Qt::StringLiterals;

namespace {

// One string per row: a hyphen for each level of depth, "[" for a category, then the id. Channel
// "help" inside a category becomes "-help", and a top-level category "text" becomes "[text".
QStringList treeText(const QList<ChannelTreeRow>& rows) {
    QStringList text;
    for (const ChannelTreeRow& row : rows)
        text.append(QString(row.depth, u'-') + (row.kind == ChannelTreeRow::Kind::Category ? u"["_s : u""_s) +
                    row.id);
    return text;
}

// One string per section, the key and then the member labels in order, such as "online: Amy, Zed".
// Role sections have keys like "role:staff", so their strings contain two colons.
QStringList sectionsText(const QList<MemberSection>& sections) {
    QStringList text;
    for (const MemberSection& section : sections) {
        QStringList names;
        for (const MemberRecord& m : section.members)
            names.append(m.label());
        text.append(section.key + u": "_s + names.join(u", "_s));
    }
    return text;
}

} // namespace

class TestCommunityOrder : public QObject {
    Q_OBJECT

    I18n m_i18n{[] { return u"en-US"_s; }};

private slots:
    // Qt Test calls this once before the other tests, so collation is English whatever the
    // machine's language is.
    void initTestCase() { m_i18n.setLocalePreference(u"en"_s); }

    void channelTree_data() {
        QTest::addColumn<QList<CategoryRecord>>("categories");
        QTest::addColumn<QList<ChannelRecord>>("channels");
        QTest::addColumn<QStringList>("expected");

        // At the top level text is 0, rules 1 and voice 2. Channel general also has position 1,
        // but it is compared only with help inside its own category, so it does not compete with
        // rules.
        QTest::newRow("categories and top-level channels mix by position")
            << QList<CategoryRecord>{category(u"voice"_s, 2), category(u"text"_s, 0)}
            << QList<ChannelRecord>{channel(u"rules"_s, 1), channel(u"general"_s, 1, u"text"_s),
                                    channel(u"lounge"_s, 0, u"voice"_s), channel(u"help"_s, 0, u"text"_s)}
            << QStringList{u"[text"_s, u"-help"_s, u"-general"_s, u"rules"_s, u"[voice"_s, u"-lounge"_s};
        // Comparing character by character would put c10 before c9; reading the digits as numbers
        // gives 9 before 10.
        QTest::newRow("equal positions order by id, numbers compared as numbers")
            << QList<CategoryRecord>{}
            << QList<ChannelRecord>{channel(u"c10"_s, 0), channel(u"c9"_s, 0), channel(u"b"_s, 0)}
            << QStringList{u"b"_s, u"c9"_s, u"c10"_s};
        // Category "gone" is not in the list, so the orphan is placed as a top-level channel, and
        // its position 5 puts it after category a at 0.
        QTest::newRow("a channel of an unknown category stays visible at the top")
            << QList<CategoryRecord>{category(u"a"_s, 0)}
            << QList<ChannelRecord>{channel(u"orphan"_s, 5, u"gone"_s), channel(u"inside"_s, 0, u"a"_s)}
            << QStringList{u"[a"_s, u"-inside"_s, u"orphan"_s};
        QTest::newRow("an empty category is still listed")
            << QList<CategoryRecord>{category(u"empty"_s, 0)} << QList<ChannelRecord>{}
            << QStringList{u"[empty"_s};
    }

    void channelTree() {
        QFETCH(QList<CategoryRecord>, categories);
        QFETCH(QList<ChannelRecord>, channels);
        QFETCH(QStringList, expected);
        // The test has the same name as the function it checks, so the namespace is needed to
        // reach the function.
        QCOMPARE(treeText(zephrin::channelTree(categories, channels, m_i18n)), expected);
    }

    // For a set of role ids, `top` is the most senior role, `rank` its position, `color` the name
    // colour and `hoisted` the role whose section the member appears in. The four can come from
    // different roles.
    void roleViews_data() {
        QTest::addColumn<QStringList>("roleIds");
        QTest::addColumn<QString>("top");
        QTest::addColumn<double>("rank");
        QTest::addColumn<QString>("color");
        QTest::addColumn<QString>("hoisted");

        // admin 5 (no colour), mod 3 red hoisted, helper 3 blue, fan 1 green hoisted
        QTest::newRow("no roles") << QStringList{} << QString() << 0.0 << QString() << QString();
        // Everyone has the default role, so it does not count as a top role and the result equals
        // having no roles.
        QTest::newRow("default role only")
            << QStringList{u"everyone"_s} << QString() << 0.0 << QString() << QString();
        QTest::newRow("unknown role ignored")
            << QStringList{u"ghost"_s} << QString() << 0.0 << QString() << QString();
        // Admin leads with 5 but has no colour and is not hoisted, so both colour and section fall
        // through to fan at 1.
        QTest::newRow("colour from the first coloured role")
            << QStringList{u"fan"_s, u"admin"_s} << u"admin"_s << 5.0 << u"#00FF00"_s << u"fan"_s;
        // Both roles are at 3 and "helper" sorts before "mod", so helper gives the top role and
        // the blue. It is not hoisted, so the section still comes from mod.
        QTest::newRow("equal positions: name decides")
            << QStringList{u"mod"_s, u"helper"_s} << u"helper"_s << 3.0 << u"#0000FF"_s << u"mod"_s;
    }

    void roleViews() {
        QFETCH(QStringList, roleIds);
        const RoleHierarchy roles({defaultRole(), role(u"admin"_s, 5), role(u"mod"_s, 3, u"#FF0000"_s, true),
                                   role(u"helper"_s, 3, u"#0000FF"_s), role(u"fan"_s, 1, u"#00FF00"_s, true)},
                                  m_i18n);
        // No role is a null pointer, turned into an empty string to match the empty column.
        const RoleRecord* top = roles.topRole(roleIds);
        QCOMPARE(top ? top->id : QString(), fetch<QString>("top"));
        QCOMPARE(roles.rank(roleIds), fetch<double>("rank"));
        QCOMPARE(roles.nameColor(roleIds), fetch<QString>("color"));
        const RoleRecord* hoisted = roles.hoistedRole(roleIds);
        QCOMPARE(hoisted ? hoisted->id : QString(), fetch<QString>("hoisted"));
    }

    void memberSections_data() {
        QTest::addColumn<QList<MemberRecord>>("members");
        QTest::addColumn<QStringList>("expected");

        // Bob has the staff role but is offline, and that wins over the role. Idle and dnd both
        // count as present. The staff section precedes vip because its role is at 4 and vip's at
        // 1.
        QTest::newRow("hoisted roles first, then online, then offline")
            << QList<MemberRecord>{member(u"1"_s, u"Zed"_s, u"online"_s, {u"staff"_s}),
                                   member(u"2"_s, u"Amy"_s, u"idle"_s),
                                   member(u"3"_s, u"Bob"_s, u"offline"_s, {u"staff"_s}),
                                   member(u"4"_s, u"Cat"_s, u"dnd"_s, {u"vip"_s})}
            << QStringList{u"role:staff: Zed"_s, u"role:vip: Cat"_s, u"online: Amy"_s, u"offline: Bob"_s};
        // Zed outranks Amy, 2 to 0, yet follows her: the online section is ordered by label alone.
        QTest::newRow("a role not shown separately leaves its members online")
            << QList<MemberRecord>{member(u"1"_s, u"Zed"_s, u"online"_s, {u"plain"_s}),
                                   member(u"2"_s, u"Amy"_s, u"online"_s)}
            << QStringList{u"online: Amy, Zed"_s};
        QTest::newRow("unknown status counts as offline")
            << QList<MemberRecord>{member(u"1"_s, u"Amy"_s, u"away"_s)} << QStringList{u"offline: Amy"_s};
        // By display name Aaron would come before Mia; his nickname Zoe puts him after her.
        QTest::newRow("nicknames label and order")
            << QList<MemberRecord>{member(u"1"_s, u"Aaron"_s, u"online"_s, {}, u"Zoe"_s),
                                   member(u"2"_s, u"Mia"_s, u"online"_s)}
            << QStringList{u"online: Mia, Zoe"_s};
        // Zed ranks 4 through staff and Bob 2 through plain. Abe and Amy have no role and rank 0,
        // so their labels decide.
        QTest::newRow("offline ordered by rank, then label")
            << QList<MemberRecord>{member(u"1"_s, u"Amy"_s, u"offline"_s),
                                   member(u"2"_s, u"Zed"_s, u"offline"_s, {u"staff"_s}),
                                   member(u"3"_s, u"Bob"_s, u"offline"_s, {u"plain"_s}),
                                   member(u"4"_s, u"Abe"_s, u"offline"_s)}
            << QStringList{u"offline: Zed, Bob, Abe, Amy"_s};
        // Vip is listed first among the member's roles, but position decides: staff at 4 beats vip
        // at 1, and the member appears once.
        QTest::newRow("the most senior hoisted role takes the member")
            << QList<MemberRecord>{member(u"1"_s, u"Amy"_s, u"online"_s, {u"vip"_s, u"staff"_s})}
            << QStringList{u"role:staff: Amy"_s};
        QTest::newRow("no members, no sections") << QList<MemberRecord>{} << QStringList{};
    }

    void memberSections() {
        LabelKeys labels(m_i18n);
        QFETCH(QList<MemberRecord>, members);
        const RoleHierarchy roles(
            {defaultRole(), role(u"staff"_s, 4, {}, true), role(u"plain"_s, 2), role(u"vip"_s, 1, {}, true)},
            m_i18n);
        QCOMPARE(sectionsText(zephrin::memberSections(members, roles, labels)),
                 fetch<QStringList>("expected"));
    }

    // In Turkish Ç is a letter of its own after C, so Cem precedes Çağla. English collation treats
    // it as an accented C and would put Çağla first, because a comes before e.
    void turkishCollationOrdersLabels() {
        I18n tr([] { return u"tr-TR"_s; });
        tr.setLocalePreference(u"tr"_s);
        // With no roles at all, the members share the online section and only their labels decide
        // the order.
        const RoleHierarchy roles({}, tr);
        LabelKeys labels(tr);
        const auto sections = zephrin::memberSections({member(u"1"_s, u"Zeynep"_s, u"online"_s),
                                                       member(u"2"_s, u"Çağla"_s, u"online"_s),
                                                       member(u"3"_s, u"Cem"_s, u"online"_s)},
                                                      roles, labels);
        QCOMPARE(sectionsText(sections), QStringList{u"online: Cem, Çağla, Zeynep"_s});
    }

    // A member renamed over and over (a long session) leaves only the labels on screen cached,
    // and the order stays right throughout.
    void labelKeysHoldOnlyTheLabelsOnScreen() {
        const RoleHierarchy roles({}, m_i18n);
        LabelKeys labels(m_i18n);
        // Each pass gives member 1 a new label, from "Ada 0" to "Ada 49", through the same cache;
        // Zed keeps his.
        for (int rename = 0; rename < 50; ++rename) {
            const QList<MemberRecord> members{member(u"1"_s, u"Ada %1"_s.arg(rename), u"online"_s),
                                              member(u"2"_s, u"Zed"_s, u"online"_s)};
            QCOMPARE(sectionsText(zephrin::memberSections(members, roles, labels)),
                     QStringList{u"online: Ada %1, Zed"_s.arg(rename)});
        }
        // A cache that forgot nothing would hold 51 labels by now, fifty for Ada and one for Zed.
        QVERIFY(labels.size() <= 4); // this pass's two labels and the previous pass's
    }
};

QTEST_GUILESS_MAIN(TestCommunityOrder)
#include "tst_community_order.moc"
