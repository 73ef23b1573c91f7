/*
 * Checks the figures and rules behind the server dock: the badge on the home button, where a
 * server's menu opens, and which actions that menu offers. The badge sum and the menu position are
 * plain functions tested from tables. The other two tests build a ServerDock over a CommunityStore
 * and an UnreadStore, with a callback that names the signed-in user. They change the inputs and
 * expect the dock to follow.
 */
#include "community/unread_store.h"
#include "community_fixture.h"
#include "core/badge_text.h"
#include "frame/server_dock.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace zephrin;
using namespace zephrin::testing;

using Counts = QHash<QString, int>;

class TestServerDock : public QObject {
    Q_OBJECT

private slots:
    // The count is the notifications plus the sum over the channels, and badgeText turns it into
    // text: nothing for 0, the number up to 99, "99+" from 100 on. Thus 20 + 60 + 40 = 120 shows
    // as "99+".
    void homeBadge_data() {
        QTest::addColumn<int>("notifications");
        QTest::addColumn<Counts>("channels");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing waiting") << 0 << Counts{} << "";
        QTest::newRow("only zero counts") << 0 << Counts{{"a", 0}, {"b", 0}} << "";
        QTest::newRow("notifications only") << 3 << Counts{} << "3";
        QTest::newRow("channels summed") << 0 << Counts{{"a", 2}, {"b", 5}} << "7";
        QTest::newRow("both") << 4 << Counts{{"a", 2}} << "6";
        QTest::newRow("99 shows as is") << 90 << Counts{{"a", 9}} << "99";
        QTest::newRow("100 is capped") << 100 << Counts{} << "99+";
        QTest::newRow("120 waiting items") << 20 << Counts{{"a", 60}, {"b", 40}} << "99+";
        // Negative numbers are dropped one by one before adding: -5 and -3 count as 0, which
        // leaves 2. Clamping only the total would turn -6 into 0 and show no badge.
        QTest::newRow("negative counts as zero") << -5 << Counts{{"a", -3}, {"b", 2}} << "2";
    }
    void homeBadge() {
        QFETCH(int, notifications);
        QFETCH(Counts, channels);
        QFETCH(QString, expected);
        QCOMPARE(badgeText(homeBadgeCount(notifications, channels)), expected);
    }

    // The menu opens at the pointer unless it would cross the right or bottom edge; then it moves
    // back just far enough. In a window of 1280 by 800 the furthest corner is 1068, 704, which
    // leaves 212 by 96 for the menu. The two axes are limited separately, as the two edge rows
    // show.
    void menuPlacement_data() {
        QTest::addColumn<QPointF>("pointer");
        QTest::addColumn<QSizeF>("window");
        QTest::addColumn<QPointF>("expected");
        const QSizeF window(1280, 800);
        QTest::newRow("room enough") << QPointF(40, 300) << window << QPointF(40, 300);
        QTest::newRow("bottom-right corner") << QPointF(1270, 790) << window << QPointF(1068, 704);
        QTest::newRow("exactly fits") << QPointF(1068, 704) << window << QPointF(1068, 704);
        QTest::newRow("near the right edge") << QPointF(1200, 100) << window << QPointF(1068, 100);
        QTest::newRow("near the bottom edge") << QPointF(60, 780) << window << QPointF(60, 704);
        // Here moving back would give a negative position. The result stops at 0, 0, so the menu's
        // top left stays in view and the overflow falls on the right and bottom.
        QTest::newRow("window smaller than the menu") << QPointF(150, 80) << QSizeF(200, 90) << QPointF(0, 0);
    }
    void menuPlacement() {
        QFETCH(QPointF, pointer);
        QFETCH(QSizeF, window);
        QFETCH(QPointF, expected);
        const QPointF placed = serverMenuPosition(pointer, window);
        QCOMPARE(placed, expected);
        // Whole containment can only be asked for when the menu fits the window; the last row
        // skips this check.
        if (window.width() >= kServerMenuSize.width() && window.height() >= kServerMenuSize.height())
            QVERIFY(QRectF(QPointF(0, 0), window).contains(QRectF(placed, kServerMenuSize)));
    }

    void badgeFollowsUnreadStoreAndNotificationCount() {
        CommunityStore community;
        UnreadStore unread;
        ServerDock dock(community, unread, [] { return QStringLiteral("me"); });
        QSignalSpy changed(&dock, &ServerDock::homeBadgeChanged);
        QCOMPARE(dock.homeBadge(), QString());

        // Two channels arrive in one call, 70 + 20 = 90, and the badge is expected to signal once
        // for the pair.
        unread.setServerSnapshots({"c1", "c2"},
                                  QJsonArray{QJsonObject{{"channelId", "c1"}, {"unreadCount", 70}},
                                             QJsonObject{{"channelId", "c2"}, {"unreadCount", 20}}});
        QCOMPARE(dock.homeBadge(), QStringLiteral("90"));
        dock.setNotificationUnreadCount(30);
        QCOMPARE(dock.homeBadge(), QStringLiteral("99+"));
        // Clearing c1 takes 70 off the full 120, not off the capped text, so 50 remains. That is
        // the third change, which the signal count confirms.
        unread.clearCount("c1");
        QCOMPARE(dock.homeBadge(), QStringLiteral("50"));
        QCOMPARE(changed.count(), 3);
    }

    // The owner can remove the server but not leave it, and anyone else the reverse. Settings open
    // for the owner and for holders of either managing permission; "Administrator" by itself does
    // not open them.
    void menuOptionsByRole_data() {
        QTest::addColumn<QString>("ownerId");
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<QVariantMap>("expected");
        const auto options = [](bool settings, bool remove, bool leave) {
            return QVariantMap{{"settings", settings}, {"remove", remove}, {"leave", leave}};
        };
        QTest::newRow("owner") << "me" << QStringList{} << options(true, true, false);
        QTest::newRow("member") << "other" << QStringList{} << options(false, false, true);
        QTest::newRow("server settings")
            << "other" << QStringList{"ManageServerSettings"} << options(true, false, true);
        QTest::newRow("role manager") << "other" << QStringList{"ManageRoles"} << options(true, false, true);
        QTest::newRow("administrator alone")
            << "other" << QStringList{"Administrator"} << options(false, false, true);
    }
    void menuOptionsByRole() {
        QFETCH(QString, ownerId);
        QFETCH(QStringList, permissions);
        QFETCH(QVariantMap, expected);
        CommunityStore community;
        community.setServers({server("s1", "Alpha", ownerId, permissions)});
        UnreadStore unread;
        ServerDock dock(community, unread, [] { return QStringLiteral("me"); });
        QCOMPARE(dock.menuOptions("s1"), expected);
        // An unknown server gives an empty map, not a map of three false values, so callers must
        // allow for absent keys.
        QCOMPARE(dock.menuOptions("missing"), QVariantMap());
    }
};

QTEST_GUILESS_MAIN(TestServerDock)
#include "tst_server_dock.moc"
