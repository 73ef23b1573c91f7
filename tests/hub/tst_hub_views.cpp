/*
 * Shows the connection banner and the ping indicator in a real QML window and checks them for a
 * given connection status and language. A test row sets up its own I18n, ConnectionStore and
 * FakeHub, hands them to QML as context properties, then builds the inline harness, whose bindings
 * look those names up. After that the test finds items by object name and compares their
 * properties with the row. Where the row expects an enabled button, it is clicked and the effect
 * is read from both the fake hub and the button.
 */
#include "hub/connection_store.h"
#include "i18n/i18n.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Static QML plugins must be referenced from the executable to be linked in and registered.
// Without these two lines the harness's Zephrin imports would not resolve. The macro has to stand
// outside any namespace.
Q_IMPORT_QML_PLUGIN(Zephrin_UiPlugin)
Q_IMPORT_QML_PLUGIN(Zephrin_HubPlugin)

using namespace zephrin;

Q_DECLARE_METATYPE(zephrin::ConnectionStatus)

namespace {
// Stands in for the RealtimeHub: counts the banner's presses and plays a running restart.
class FakeHub : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool restartRunning MEMBER restartRunning NOTIFY restartRunningChanged)

public:
    // QML reads this through the property above, while the test's C++ side can reach the plain
    // field.
    bool restartRunning = false;
    int presses = 0;
    Q_INVOKABLE void reconnectNow() {
        ++presses;
        restartRunning = true;
        // Assigning the field from C++ bypasses the property system, so the signal is sent by
        // hand. Without it QML bindings on restartRunning would keep the old value.
        emit restartRunningChanged();
    }

signals:
    void restartRunningChanged();
};

// The identifiers connectionStore and realtimeHub are free names here and resolve through the root
// context, so they must match the setContextProperty calls in the test. tooltipShown is set so the
// tooltip needs no mouse hover.
const char* kHarness = R"(
import QtQuick
import Zephrin.Ui
import Zephrin.Hub

Rectangle {
    width: 560
    height: 230
    color: Theme.background
    ConnectionBanner {
        x: 20; y: 20
        width: 520
        store: connectionStore
        hub: realtimeHub
    }
    Rectangle {
        x: 20; y: 160
        width: 200; height: 44
        radius: 8
        color: Theme.surface
        Text {
            anchors.left: parent.left; anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: "demo"; color: Theme.text; font.family: Theme.fontFamily
        }
        PingIndicator {
            anchors.right: parent.right; anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            store: connectionStore
            tooltipShown: true
        }
    }
}
)";

// Searches depth first, starting with root itself, and returns the first match or null. It follows
// childItems(), the visual tree, because an item's QObject parent can differ from its visual
// parent. root must not be null.
QQuickItem* find(QQuickItem* root, const QString& name) {
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = find(child, name))
            return found;
    }
    return nullptr;
}
} // namespace

class TestHubViews : public QObject {
    Q_OBJECT

private slots:
    void bannerAndPingIndicator_data() {
        QTest::addColumn<ConnectionStatus>("status");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("bannerShown");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("buttonEnabled");
        QTest::addColumn<int>("bars");
        QTest::addColumn<QString>("screenshot");
        QTest::newRow("connecting en") << ConnectionStatus::Connecting << "en" << true << "sync"
                                       << "Reconnecting"
                                       << "Connecting..." << false << 0 << "hub-connecting-en";
        QTest::newRow("disconnected en") << ConnectionStatus::Disconnected << "en" << true << "offline"
                                         << "Connection lost"
                                         << "Reconnect" << true << 4 << "hub-disconnected-en";
        // Error expects the same note, title and button as Disconnected. The empty screenshot name
        // means no picture is taken for this row.
        QTest::newRow("error tr") << ConnectionStatus::Error << "tr" << true << "offline"
                                  << "Bağlantı kesildi"
                                  << "Tekrar bağlan" << true << 4 << "";
        QTest::newRow("disconnected tr") << ConnectionStatus::Disconnected << "tr" << true << "offline"
                                         << "Bağlantı kesildi"
                                         << "Tekrar bağlan" << true << 4 << "hub-disconnected-tr";
        QTest::newRow("connecting tr") << ConnectionStatus::Connecting << "tr" << true << "sync"
                                       << "Yeniden bağlanılıyor"
                                       << "Bağlanıyor..." << false << 0 << "hub-connecting-tr";
        // Just bannerShown and bars count here: the test returns before it compares the blank
        // texts and the button state.
        QTest::newRow("connected") << ConnectionStatus::Connected << "en" << false << ""
                                   << ""
                                   << "" << false << 3 << "";
    }
    void bannerAndPingIndicator() {
        QFETCH(ConnectionStatus, status);
        QFETCH(QString, language);
        QFETCH(bool, bannerShown);
        QFETCH(QString, note);
        QFETCH(QString, title);
        QFETCH(QString, button);
        QFETCH(bool, buttonEnabled);
        QFETCH(int, bars);
        QFETCH(QString, screenshot);

        // These objects are declared before the view, so they are destroyed after it and outlive
        // the bindings that use them.
        I18n i18n;
        i18n.setLocalePreference(language);
        ConnectionStore store;
        store.setStatus(status);
        FakeHub hub;
        QQuickView view;
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        view.rootContext()->setContextProperty("i18n", &i18n);
        // Context properties have to be in place before create(), since bindings are first
        // evaluated while the content is being built.
        view.rootContext()->setContextProperty("connectionStore", &store);
        view.rootContext()->setContextProperty("realtimeHub", &hub);
        auto* component = new QQmlComponent(view.engine(), &view);
        component->setData(kHarness, QUrl(QStringLiteral("qrc:/hub_views_harness.qml")));
        QObject* content = component->create(view.rootContext());
        QVERIFY2(content, qPrintable(component->errorString()));
        view.setContent(component->url(), component, content);
        view.show();
        // Rendering starts once the window is exposed, so the row waits before it inspects items
        // or grabs a picture.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QQuickItem* root = view.rootObject();

        QQuickItem* banner = find(root, "connectionBanner");
        QVERIFY(banner);
        QCOMPARE(banner->isVisible(), bannerShown);
        QQuickItem* ping = find(root, "pingIndicator");
        QCOMPARE(ping->property("bars").toInt(), bars);
        if (!bannerShown)
            return;
        QCOMPARE(find(root, "connectionNote")->property("text").toString(), note);
        QCOMPARE(find(root, "connectionTitle")->property("text").toString(), title);
        QQuickItem* reconnect = find(root, "reconnectButton");
        QCOMPARE(reconnect->property("text").toString(), button);
        QCOMPARE(reconnect->isEnabled(), buttonEnabled);

        if (!screenshot.isEmpty()) {
            const QString dir = qEnvironmentVariable("ZEPHRIN_SCREENSHOT_DIR");
            if (!dir.isEmpty()) {
                // Polls until the tooltip reports opened, so that the picture does not catch it
                // halfway; having no tooltip also passes. findChild is used because find() sees
                // visual items alone.
                QTRY_VERIFY(
                    view.rootObject()->findChild<QObject*>("pingTooltip") == nullptr ||
                    view.rootObject()->findChild<QObject*>("pingTooltip")->property("opened").toBool());
                QDir().mkpath(dir);
                QVERIFY(view.grabWindow().save(QDir(dir).filePath(screenshot + ".png")));
            }
        }

        if (buttonEnabled) {
            // Pressing runs one restart; the button then says so and stays disabled.
            QMetaObject::invokeMethod(reconnect, "clicked");
            QCOMPARE(hub.presses, 1);
            // The store's status has not changed, so the new label must come from restartRunning.
            // Asking i18n for the text makes the check work in both languages.
            QCOMPARE(reconnect->property("text").toString(), i18n.translate("connection.connecting"));
            QVERIFY(!reconnect->isEnabled());
        }
    }
};

QTEST_MAIN(TestHubViews)
#include "tst_hub_views.moc"
