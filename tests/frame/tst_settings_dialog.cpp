/*
 * Checks which settings tab is shown and when it has to change. resolveSettingsTab and
 * settingsTabs are plain functions of the request and of whether a server is active.
 * SettingsDialog applies the same rules to a live CommunityStore, so its tab can change without a
 * call on the dialog. The tab is empty while the dialog is closed.
 */
#include "community_fixture.h"
#include "frame/settings_dialog.h"

#include <QSignalSpy>
#include <QTest>

using namespace zephrin;
using namespace zephrin::testing;

class TestSettingsDialog : public QObject {
    Q_OBJECT

private slots:
    // There are two different fallbacks: "server" without an active server goes to "profile",
    // while an unknown or empty name goes to "audio".
    void resolveTab_data() {
        QTest::addColumn<QString>("requested");
        QTest::addColumn<bool>("serverActive");
        QTest::addColumn<QString>("expected");
        QTest::newRow("server without a server") << "server" << false << "profile";
        QTest::newRow("server with a server") << "server" << true << "server";
        QTest::newRow("profile") << "profile" << false << "profile";
        QTest::newRow("security") << "security" << false << "security";
        QTest::newRow("app") << "app" << true << "app";
        QTest::newRow("unknown falls to the default") << "billing" << true << "audio";
        QTest::newRow("empty falls to the default") << "" << false << "audio";
    }
    void resolveTab() {
        QFETCH(QString, requested);
        QFETCH(bool, serverActive);
        QFETCH(QString, expected);
        QCOMPARE(resolveSettingsTab(requested, serverActive), expected);
    }

    // The server tab comes second when present, and leaving it out does not reorder the others.
    void tabsInOrder() {
        QCOMPARE(settingsTabs(true), QStringList({"profile", "server", "audio", "security", "app"}));
        QCOMPARE(settingsTabs(false), QStringList({"profile", "audio", "security", "app"}));
    }

    void serverTabFollowsTheActiveServer() {
        CommunityStore community;
        community.setServers({server("s1", "Alpha"), server("s2", "Beta")});
        SettingsDialog dialog(community);

        // The request is for a tab that is not available yet, so it resolves to "profile" and is
        // not refused.
        dialog.show("server");
        QCOMPARE(dialog.tab(), QStringLiteral("profile")); // nothing active yet
        QVERIFY(!dialog.tabs().contains("server"));

        community.setActiveServer("s1");
        QVERIFY(dialog.tabs().contains("server"));
        dialog.selectTab("server");
        QCOMPARE(dialog.tab(), QStringLiteral("server"));

        // Another server becoming active keeps the tab; the active one going away does not.
        community.setActiveServer("s2");
        QCOMPARE(dialog.tab(), QStringLiteral("server"));
        // The spy is created after the earlier switches, so it counts only the fallback caused by
        // the removal.
        QSignalSpy tabChanged(&dialog, &SettingsDialog::tabChanged);
        // Alpha still exists, but removing the active server leaves none active, and that is what
        // takes the tab away.
        community.removeServer("s2");
        QCOMPARE(dialog.tab(), QStringLiteral("profile"));
        QCOMPARE(tabChanged.count(), 1);
        QVERIFY(!dialog.tabs().contains("server"));
    }

    void closedDialogKeepsNothing() {
        CommunityStore community;
        SettingsDialog dialog(community);
        dialog.show("security");
        QVERIFY(dialog.isOpen());
        dialog.close();
        QVERIFY(!dialog.isOpen());
        QCOMPARE(dialog.tab(), QString());
        // Selecting must not open the dialog or leave a tab behind for the next show().
        dialog.selectTab("app"); // nothing to select while closed
        QCOMPARE(dialog.tab(), QString());
        dialog.show("audio");
        QCOMPARE(dialog.tab(), QStringLiteral("audio"));
    }
};

QTEST_GUILESS_MAIN(TestSettingsDialog)
#include "tst_settings_dialog.moc"
