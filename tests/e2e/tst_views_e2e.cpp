#include "i18n/i18n.h"
#include "local_service_process.h"
#include "native_shell.h"
#include "session/app.h"
#include "session/session.h"
#include "shell_host.h"
#include "state/settings_store.h"
#include "test_http_client.h"
#include "voice/testing/fake_room_client.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QScopeGuard>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QImage>
#include <QMimeData>
#include <QQmlComponent>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using namespace zephrin;
using zephrin::testing::FakeRoomFactory;

// The real views against the local service, driven like a user would. With
// ZEPHRIN_SCREENSHOT_DIR set, each screen is also saved there as a PNG.
class TestViewsE2e : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalServiceProcess> m_service;

    std::unique_ptr<ShellHost> startHost(const QString& dataDir, const QString& language,
                                         LocalServiceProcess* service = nullptr,
                                         RoomClientFactory roomFactory = {}) {
        if (!service)
            service = m_service.get();
        ShellHost::Options options;
        options.arguments = {"zephrin"};
        options.dataDir = dataDir;
        options.developmentTokenFile = true;
        options.withTray = false;
        options.endpoints = Endpoints{service->baseUrl(), service->baseUrl()};
        options.roomFactory = std::move(roomFactory);
        auto host = std::make_unique<ShellHost>(options);
        if (host->build())
            return nullptr;
        host->app().i18n()->setLocalePreference(language);
        return host;
    }

    static QQuickItem* item(ShellHost& host, const char* name) {
        return host.mainWindow().window()->findChild<QQuickItem*>(QLatin1String(name));
    }

    // Like item(), but through the visual tree, which also reaches delegates.
    static QQuickItem* visual(QQuickItem* root, const QString& name) {
        if (root->objectName() == name)
            return root;
        for (QQuickItem* child : root->childItems()) {
            if (QQuickItem* found = visual(child, name))
                return found;
        }
        return nullptr;
    }
    static QQuickItem* visual(ShellHost& host, const char* name) {
        return visual(host.mainWindow().window()->contentItem(), QLatin1String(name));
    }

    static void click(ShellHost& host, QQuickItem* target) {
        QQuickWindow* window = host.mainWindow().window();
        const auto centreOf = [target] {
            return target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        };
        // Layouts settle after a mode change; click once the target has found its place.
        QTRY_VERIFY(QRectF(QPointF(0, 0), window->size()).contains(centreOf()));
        const QPointF centre = centreOf();
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    static void type(ShellHost& host, QQuickItem* field, const QString& text) {
        // A layout may still be settling after a mode change: click until the field has focus.
        const auto focus = [&] {
            if (!field->hasActiveFocus())
                click(host, field);
            return field->hasActiveFocus();
        };
        QTRY_VERIFY_WITH_TIMEOUT(focus(), 10000);
        for (const QChar c : text)
            QTest::keyClick(host.mainWindow().window(), c.toLatin1());
    }

    // Types the demo user's identifier and password into the sign-in page, ready to submit.
    static void fillSignInForm(ShellHost& host) {
        QTRY_VERIFY(visual(host, "identifierField"));
        type(host, visual(host, "identifierField"), "demo");
        type(host, visual(host, "passwordField"), "demo-password");
        QTRY_VERIFY(visual(host, "submitButton")->isEnabled());
    }

    // Signs the demo user in through the form and waits for the main page to finish starting.
    static void signInToMainPage(ShellHost& host) {
        QVERIFY(QTest::qWaitForWindowExposed(host.mainWindow().window()));
        fillSignInForm(host);
        click(host, visual(host, "submitButton"));
        QTRY_VERIFY(visual(host, "mainPage"));
        QTRY_VERIFY(!host.app().session()->community()->loader()->mainPageStarting());
    }

    // Every text shown by a visible item under `root`.
    static void collectTexts(QQuickItem* root, QStringList& texts) {
        if (!root->isVisible() || root->opacity() == 0)
            return;
        const QString text = root->property("text").toString();
        if (!text.isEmpty())
            texts.append(text);
        for (QQuickItem* child : root->childItems())
            collectTexts(child, texts);
    }
    static QStringList visibleTexts(ShellHost& host) {
        QStringList texts;
        collectTexts(host.mainWindow().window()->contentItem(), texts);
        return texts;
    }
    // The plain dictionary texts of `locale` that the other language words differently: none of
    // them may stay on screen once the other language is chosen.
    static QSet<QString> textsOnlyIn(const QString& locale) {
        const auto load = [](const QString& name) {
            QFile file(QStringLiteral(":/zephrin/i18n/%1.json").arg(name));
            return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                                  : QJsonObject();
        };
        const QJsonObject mine = load(locale);
        const QJsonObject other = load(locale == u"en" ? QStringLiteral("tr") : QStringLiteral("en"));
        const QLocale capitals(locale == u"tr" ? QLocale::Turkish : QLocale::English);
        QSet<QString> only;
        for (auto it = mine.begin(); it != mine.end(); ++it) {
            const QString text = it.value().toString();
            if (!text.isEmpty() && !text.contains(u'{') && other.value(it.key()).toString() != text) {
                only.insert(text);
                only.insert(capitals.toUpper(text)); // kickers and section titles show in capitals
            }
        }
        return only;
    }
    // What the service and the user wrote (names of servers, categories, channels, members),
    // which a language switch rightly leaves as it is, and the user panel's tool labels, which
    // are the same in both languages.
    static QSet<QString> textsKeptAcrossLanguages(Session* session) {
        QSet<QString> kept{QStringLiteral("Profil"), QStringLiteral("Ayarlar"), QStringLiteral("Çıkış yap")};
        const CommunityStore& store = *session->community()->store();
        for (const ServerRecord& server : store.servers()) {
            kept.insert(server.name);
            for (const CategoryRecord& category : store.categories(server.id))
                kept.insert(category.name);
            for (const ChannelRecord& channel : store.channels(server.id))
                kept.insert(channel.name);
            for (const MemberRecord& member : store.members(server.id))
                kept << member.displayName << member.nickname << member.username;
        }
        return kept;
    }
    static QQuickItem* itemShowing(QQuickItem* root, const QString& text) {
        if (root->isVisible() && root->property("text").toString() == text)
            return root;
        for (QQuickItem* child : root->childItems()) {
            if (QQuickItem* found = itemShowing(child, text))
                return found;
        }
        return nullptr;
    }

    // The interactive elements of the accessible tree under `iface` that are shown but carry no
    // name, as "role path" lines for the failure message.
    static void collectUnnamed(QAccessibleInterface* iface, QStringList& unnamed, int depth = 0) {
        if (!iface || !iface->isValid() || depth > 60)
            return;
        const QAccessible::State state = iface->state();
        if (state.invisible || state.offscreen)
            return;
        static const QSet<QAccessible::Role> interactive{
            QAccessible::Button,   QAccessible::PushButton,   QAccessible::CheckBox, QAccessible::RadioButton,
            QAccessible::ComboBox, QAccessible::EditableText, QAccessible::PageTab,  QAccessible::MenuItem,
            QAccessible::Link,     QAccessible::Slider,       QAccessible::SpinBox,  QAccessible::Dialog,
            QAccessible::List,     QAccessible::PageTabList};
        if (interactive.contains(iface->role()) && iface->text(QAccessible::Name).trimmed().isEmpty()) {
            QObject* object = iface->object();
            unnamed.append(
                QStringLiteral("role %1: %2 (%3)")
                    .arg(int(iface->role()))
                    .arg(object ? object->objectName() : QString(),
                         object ? QString::fromLatin1(object->metaObject()->className()) : QString()));
        }
        for (int i = 0; i < iface->childCount(); ++i)
            collectUnnamed(iface->child(i), unnamed, depth + 1);
    }
    // The first shown accessible element under `iface` that `matches`.
    static QAccessibleInterface* findAccessible(QAccessibleInterface* iface,
                                                const std::function<bool(QAccessibleInterface*)>& matches,
                                                int depth = 0) {
        if (!iface || !iface->isValid() || depth > 60 || iface->state().invisible)
            return nullptr;
        if (matches(iface))
            return iface;
        for (int i = 0; i < iface->childCount(); ++i) {
            if (QAccessibleInterface* found = findAccessible(iface->child(i), matches, depth + 1))
                return found;
        }
        return nullptr;
    }

    static QStringList unnamedControls(ShellHost& host) {
        QStringList unnamed;
        collectUnnamed(QAccessible::queryAccessibleInterface(host.mainWindow().window()), unnamed);
        return unnamed;
    }

    // Whether any visible item under `root` shows `text` (delegates are not QObject children).
    static bool showsText(QQuickItem* root, const QString& text) {
        if (root->isVisible() && root->property("text").toString().contains(text))
            return true;
        const auto children = root->childItems();
        return std::any_of(children.begin(), children.end(),
                           [&](QQuickItem* child) { return showsText(child, text); });
    }

    // The message rows the list has built, by message id.
    static QHash<QString, QQuickItem*> messageRows(QQuickItem* root) {
        QHash<QString, QQuickItem*> rows;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName() == u"messageRow" && item->isVisible())
                rows.insert(item->property("messageId").toString(), item);
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(root);
        return rows;
    }

    // The topmost row fully in view and its distance from the list's top edge.
    static std::pair<QString, qreal> firstVisibleRow(QQuickItem* list) {
        std::pair<QString, qreal> best{QString(), 1e9};
        const QHash<QString, QQuickItem*> rows = messageRows(list);
        for (auto it = rows.begin(); it != rows.end(); ++it) {
            const qreal top = it.value()->mapToItem(list, QPointF(0, 0)).y();
            if (top >= 0 && top < best.second)
                best = {it.key(), top};
        }
        return best;
    }

    // Every test that shows a screen runs once per language.
    static void languageRows() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("tr") << "tr";
    }

    // Opens a text channel of the first server by name; its id.
    static QString openChannel(Session* session, const QString& name) {
        CommunityStore* community = session->community()->store();
        for (const ChannelRecord& channel : community->channels(community->activeServerId())) {
            if (channel.name == name) {
                community->setActiveChannel(channel.id);
                return channel.id;
            }
        }
        return {};
    }

    static void save(ShellHost& host, const QString& name) {
        const QString dir = qEnvironmentVariable("ZEPHRIN_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        QVERIFY(host.mainWindow().window()->grabWindow().save(QDir(dir).filePath(name + ".png")));
    }

private slots:
    void initTestCase() {
        m_service = std::make_unique<LocalServiceProcess>(QStringList{"--seed", "demo", "--test-controls"});
        QVERIFY2(m_service->start(), qPrintable(m_service->errorString()));
    }

    void signInRegisterAndSecurityPages_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("submitText");
        QTest::addColumn<QString>("thisDevice");
        QTest::newRow("en") << "en"
                            << "Sign in"
                            << "this device";
        QTest::newRow("tr") << "tr"
                            << "Giriş yap"
                            << "bu cihaz";
    }

    // The frameless window resizes from its corners and edges, never below its minimum. The
    // offscreen platform offers no system resize, so this is the manual fallback.
    void theWindowResizesFromItsEdges() {
        QTemporaryDir dataDir;
        auto host = startHost(dataDir.path(), "en");
        QVERIFY(host);
        QQuickWindow* window = host->mainWindow().window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QSize before = window->size();
        const auto drag = [window](QPoint from, QPoint by) {
            QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
            QTest::mouseMove(window, from + by);
            QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, from + by);
        };

        drag(QPoint(before.width() - 2, before.height() - 2), QPoint(60, 40));
        QTRY_COMPARE(window->size(), before + QSize(60, 40));

        const int right = window->x() + window->width();
        drag(QPoint(2, window->height() / 2), QPoint(1000, 0));
        QTRY_COMPARE(window->width(), window->minimumWidth());
        QCOMPARE(window->x() + window->width(), right); // the opposite edge stayed put
    }

    // Every overlay holds the keyboard while open: Tab and Shift+Tab stay inside, Escape closes
    // it from wherever focus is, and focus goes back to the control that opened it. Enter
    // presses a focused button.
    void theKeyboardDrivesOverlaysAndButtons_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("tr") << "tr";
    }
    void theKeyboardDrivesOverlaysAndButtons() {
        QFETCH(QString, language);
        QTemporaryDir dataDir;
        auto host = startHost(dataDir.path(), language);
        QVERIFY(host);
        QQuickWindow* window = host->mainWindow().window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        fillSignInForm(*host);
        visual(*host, "submitButton")->forceActiveFocus(Qt::TabFocusReason);
        save(*host, "focus-sign-in-" + language);
        QTest::keyClick(window, Qt::Key_Return);
        Session* session = host->app().session();
        QTRY_VERIFY(visual(*host, "mainPage") && !session->community()->loader()->mainPageStarting());
        // Signed in by keyboard, the user lands on the channel list at the open channel.
        QQuickItem* channels = visual(*host, "channelListView");
        QTRY_VERIFY(channels && channels->hasActiveFocus());
        QVERIFY(channels->property("currentIndex").toInt() >= 0);
        QCOMPARE(channels->property("currentIndex").toInt(),
                 session->community()->channelList()->indexOfKey(
                     "channel:" + session->community()->store()->activeChannelId()));
        save(*host, "focus-channel-" + language);
        QQuickItem* activeServer =
            visual(*host, qPrintable("server:" + session->community()->store()->activeServerId()));
        activeServer->forceActiveFocus(Qt::TabFocusReason);
        save(*host, "focus-server-" + language);

        const auto isInside = [&](const char* overlayName) {
            QQuickItem* overlay = visual(*host, overlayName);
            for (QQuickItem* item = window->activeFocusItem(); item; item = item->parentItem()) {
                if (item == overlay)
                    return true;
            }
            return false;
        };
        const auto focusName = [&] {
            QQuickItem* item = window->activeFocusItem();
            return item ? item->objectName() + " (" + item->metaObject()->className() + ")" : QString("none");
        };

        QQuickItem* settingsTool = visual(*host, "settingsTool");
        settingsTool->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_VERIFY(session->frame()->settingsDialog()->isOpen());
        QTRY_VERIFY(isInside("settingsDialog"));
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            QVERIFY2(isInside("settingsDialog"), qPrintable("Tab left the settings for " + focusName()));
        }
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
            QVERIFY2(isInside("settingsDialog"),
                     qPrintable("Shift+Tab left the settings for " + focusName()));
        }
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!session->frame()->settingsDialog()->isOpen());
        QTRY_COMPARE(window->activeFocusItem(), settingsTool);

        QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY(session->frame()->quickSwitcher()->isOpen());
        QTRY_VERIFY(visual(*host, "quickSwitcherField")->hasActiveFocus());
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(window, i % 2 ? Qt::Key_Backtab : Qt::Key_Tab,
                            i % 2 ? Qt::ShiftModifier : Qt::NoModifier);
            QVERIFY2(isInside("quickSwitcher"), qPrintable("Tab left the switcher for " + focusName()));
        }
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!session->frame()->quickSwitcher()->isOpen());
        QTRY_COMPARE(window->activeFocusItem(), settingsTool);

        // A jump to a channel puts focus on its row in the channel list.
        QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY(visual(*host, "quickSwitcherField")->hasActiveFocus());
        session->frame()->quickSwitcher()->setQuery(QStringLiteral("announcements"));
        QTRY_VERIFY(session->frame()->quickSwitcher()->count() > 0);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(!session->frame()->quickSwitcher()->isOpen());
        QQuickItem* channelList = visual(*host, "channelListView");
        QTRY_VERIFY(channelList->hasActiveFocus());
        const QString jumpedTo = session->community()->store()->activeChannelId();
        QCOMPARE(session->community()->store()->channel(jumpedTo)->name, QStringLiteral("announcements"));
        QCOMPARE(channelList->property("currentIndex").toInt(),
                 session->community()->channelList()->indexOfKey("channel:" + jumpedTo));

        // Enter presses a focused button: here it opens another server.
        const QString second = session->community()->store()->servers().at(1).id;
        QQuickItem* serverButton = visual(*host, qPrintable("server:" + second));
        QVERIFY(serverButton);
        serverButton->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(session->community()->store()->activeServerId(), second);

        // After signing out, typing goes to the identifier field.
        QQuickItem* signOut = visual(*host, "signOutTool");
        signOut->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(visual(*host, "identifierField") && visual(*host, "identifierField")->hasActiveFocus());
    }

    // Every control a user can reach has a name for assistive technology, on each screen and in
    // both languages, read through the accessible interfaces the platform bridge would read.
    void controlsHaveNamesAndSayTheirState_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("tr") << "tr";
    }
    void controlsHaveNamesAndSayTheirState() {
        QFETCH(QString, language);
        QAccessible::setActive(true);
        QTemporaryDir dataDir;
        auto host = startHost(dataDir.path(), language);
        QVERIFY(host);
        QQuickWindow* window = host->mainWindow().window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(visual(*host, "identifierField"));
        QStringList unnamed = unnamedControls(*host);
        QVERIFY2(unnamed.isEmpty(), qPrintable("sign-in page: " + unnamed.join("; ")));

        fillSignInForm(*host);
        click(*host, visual(*host, "submitButton"));
        Session* session = host->app().session();
        QTRY_VERIFY(visual(*host, "mainPage") && !session->community()->loader()->mainPageStarting());
        QTRY_VERIFY(session->community()->memberList()->count() > 0);
        unnamed = unnamedControls(*host);
        QVERIFY2(unnamed.isEmpty(), qPrintable("main page: " + unnamed.join("; ")));

        // States are said, not only drawn: presence in a member's name, the open channel and the
        // open server selected, the home badge's count.
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window);
        I18n* i18n = host->app().i18n();
        const QString onlineMember = QStringLiteral("Demo User, ") + i18n->translate("presence.online");
        // The user's own presence arrives with the hub's start, after the members.
        QTRY_VERIFY(findAccessible(root, [&](QAccessibleInterface* i) {
            return i->text(QAccessible::Name).startsWith(onlineMember);
        }));
        const QString activeChannel =
            session->community()->store()->channel(session->community()->store()->activeChannelId())->name;
        QTRY_VERIFY(findAccessible(root, [&](QAccessibleInterface* i) {
            return i->role() == QAccessible::ListItem && i->text(QAccessible::Name) == activeChannel &&
                   i->state().selected;
        }));
        const ServerRecord first = session->community()->store()->servers().first();
        QTRY_VERIFY(findAccessible(root, [&](QAccessibleInterface* i) {
            return i->role() == QAccessible::Button && i->text(QAccessible::Name) == first.name &&
                   i->state().selected;
        }));
        QAccessibleInterface* home = findAccessible(root, [&](QAccessibleInterface* i) {
            return i->text(QAccessible::Name) == i18n->translate("serverSidebar.homeAria");
        });
        QVERIFY(home);
        QCOMPARE(home->text(QAccessible::Description), session->frame()->serverDock()->homeBadge());
        QVERIFY(
            findAccessible(root, [](QAccessibleInterface* i) { return i->role() == QAccessible::Heading; }));

        session->frame()->navigation()->openSettings("audio");
        QTRY_VERIFY(visual(*host, "settingsDialog")->isVisible());
        unnamed = unnamedControls(*host);
        QVERIFY2(unnamed.isEmpty(), qPrintable("settings: " + unnamed.join("; ")));
        session->frame()->settingsDialog()->close();

        session->frame()->quickSwitcher()->toggle();
        QTRY_VERIFY(visual(*host, "quickSwitcher")->isVisible());
        unnamed = unnamedControls(*host);
        QVERIFY2(unnamed.isEmpty(), qPrintable("quick switcher: " + unnamed.join("; ")));
        // A channel result says its server; the highlighted one is read from the field.
        session->frame()->quickSwitcher()->setQuery(QStringLiteral("general"));
        const QString generalInCommunity =
            QStringLiteral("general, Zephrin Community, ") + i18n->translate("quickSwitcher.kind.channel");
        QTRY_VERIFY(findAccessible(
            root, [&](QAccessibleInterface* i) { return i->text(QAccessible::Name) == generalInCommunity; }));
        session->frame()->quickSwitcher()->setQuery(QStringLiteral("o")); // many results
        QAccessibleInterface* field =
            QAccessible::queryAccessibleInterface(visual(*host, "quickSwitcherField"));
        QTRY_VERIFY(visual(*host, "quickSwitcherField")->hasActiveFocus());
        QTRY_VERIFY(!field->text(QAccessible::Description).isEmpty());
        const QString firstHighlight = field->text(QAccessible::Description);
        QTest::keyClick(window, Qt::Key_Down);
        QTRY_VERIFY(field->text(QAccessible::Description) != firstHighlight);
        QAccessible::setActive(false);
    }

    void signInRegisterAndSecurityPages() {
        QFETCH(QString, language);
        QFETCH(QString, submitText);
        QFETCH(QString, thisDevice);
        QTemporaryDir dataDir;
        auto host = startHost(dataDir.path(), language);
        QVERIFY(host);
        QVERIFY(QTest::qWaitForWindowExposed(host->mainWindow().window()));
        QTRY_VERIFY(item(*host, "identifierField"));

        QQuickItem* submit = item(*host, "submitButton");
        QCOMPARE(submit->property("text").toString(), submitText);
        QVERIFY(!submit->isEnabled()); // nothing typed yet
        save(*host, "sign-in-" + language);

        // Register mode with its agreements.
        click(*host, item(*host, "modeSwitch"));
        QTRY_VERIFY(item(*host, "usernameField")->isVisible());
        type(*host, item(*host, "usernameField"), "New.Person");
        QCOMPARE(item(*host, "usernameField")->property("text").toString(), QStringLiteral("new.person"));
        QObject* form = item(*host, "signInPage")->property("form").value<QObject*>();
        QTRY_VERIFY(!form->property("documents").toList().isEmpty());
        save(*host, "register-" + language);

        // Back to sign in (the switch sits below the fold in register mode), then sign in as the
        // demo user by typing.
        QMetaObject::invokeMethod(form, "switchMode");
        QTRY_VERIFY(item(*host, "identifierField")->isVisible());
        // the typed username carried over into the identifier
        QCOMPARE(item(*host, "identifierField")->property("text").toString(), QStringLiteral("new.person"));
        form->setProperty("identifier", QString());
        type(*host, item(*host, "identifierField"), "demo");
        type(*host, item(*host, "passwordField"), "demo-password");
        QTRY_VERIFY(item(*host, "submitButton")->isEnabled());
        click(*host, item(*host, "submitButton"));
        Session* session = host->app().session();
        QTRY_VERIFY(session->account()->auth()->isAuthenticated());
        QTRY_VERIFY(!item(*host, "identifierField"));

        // The security page over the signed-in session.
        QQmlComponent component(&host->engine(),
                                QUrl(QStringLiteral("qrc:/Zephrin/Account/SecurityPage.qml")));
        QQuickItem* content = item(*host, "content");
        std::unique_ptr<QObject> page(component.createWithInitialProperties(
            {{"session", QVariant::fromValue<QObject*>(session)}}, host->engine().rootContext()));
        QVERIFY2(page, qPrintable(component.errorString()));
        auto* pageItem = qobject_cast<QQuickItem*>(page.get());
        pageItem->setParentItem(content);
        pageItem->setSize(content->size());
        pageItem->setZ(10);
        auto* list = pageItem->property("list").value<QObject*>();
        QTRY_VERIFY(list->property("loaded").toBool());
        const qsizetype sessions = list->property("sessions").toList().size();
        QVERIFY(sessions >= 1);
        auto* revokeOthers = pageItem->findChild<QQuickItem*>(QStringLiteral("revokeOthers"));
        QVERIFY(revokeOthers);
        QCOMPARE(revokeOthers->isEnabled(), sessions > 1); // alone, there is nobody else to sign out
        QTRY_VERIFY(showsText(pageItem, thisDevice));
        save(*host, "security-" + language);
    }

    void theChannelTimeline_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("tr") << "tr";
    }

    // The seeded #general: its newest page at the bottom, older pages held still as they land
    // above, "Load more" after a failed page, a jump centred and highlighted, and an empty channel.
    void theChannelTimeline() {
        QFETCH(QString, language);
        QTemporaryDir dataDir;
        auto host = startHost(dataDir.path(), language);
        QVERIFY(host);
        QQuickWindow* window = host->mainWindow().window();
        signInToMainPage(*host);
        Session* session = host->app().session();
        CommunityStore* community = session->community()->store();
        QString general, showcase;
        for (const ChannelRecord& channel : community->channels(community->activeServerId())) {
            if (channel.name == u"general")
                general = channel.id;
            if (channel.name == u"showcase")
                showcase = channel.id;
        }
        QVERIFY(!general.isEmpty() && !showcase.isEmpty());
        community->setActiveChannel(general);
        QTRY_VERIFY(visual(*host, "messageList"));
        auto* list = visual(*host, "messageList");
        QTRY_COMPARE(list->property("count").toInt(), 50);
        QQuickItem* timeline = visual(*host, "channelTimeline");
        QTRY_VERIFY(timeline->property("atBottom").toBool());
        QTRY_VERIFY(!messageRows(list).isEmpty());
        save(*host, "timeline-general-" + language);
        // The newest page settles at its end (pictures take their room) before anything arrives.
        const auto settledAtEnd = [&] {
            const qreal y = list->property("contentY").toReal();
            QTest::qWait(100);
            return list->property("atYEnd").toBool() && y == list->property("contentY").toReal();
        };
        QTRY_VERIFY(settledAtEnd());
        ChannelMessageStore* store = session->messaging()->channelMessages();

        // A link in a message asks before it leaves; only "Open link" opens it, through the shell.
        QStringList opened;
        host->shell().setCommandHandler("open_external_url",
                                        [&opened](QJsonObject arguments) -> QCoro::Task<ShellResult> {
                                            opened.append(arguments.value("url").toString());
                                            co_return QJsonValue(QJsonValue::Null);
                                        });
        TestHttpClient control(m_service->baseUrl());
        const TestHttpReply posted =
            control.post(u"/api/_test/channels/"_qs + general + u"/messages"_qs,
                         {{"authorUsername", "ayse.yilmaz"},
                          {"content", "the guide: https://zephrin.chat/docs/(guide)). thanks"}});
        QCOMPARE(posted.status, 201);
        const QString linkMessage = posted.json().value("id").toString();
        QTRY_VERIFY(messageRows(list).contains(linkMessage));
        QTRY_VERIFY(timeline->property("atBottom").toBool());
        QQuickItem* text = visual(messageRows(list).value(linkMessage), "messageText");
        QVERIFY(text);
        QTRY_VERIFY(text->property("text").toString().contains("zephrin.chat"));
        QTRY_VERIFY(list->property("atYEnd").toBool());
        const auto clickLink = [&] {
            const int at = text->property("text").toString().indexOf("zephrin.chat") + 3;
            QRectF rect;
            QMetaObject::invokeMethod(text, "positionToRectangle", Q_RETURN_ARG(QRectF, rect),
                                      Q_ARG(int, at));
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                              text->mapToScene(rect.center()).toPoint());
        };
        clickLink();
        QQuickItem* dialog = visual(*host, "externalLinkDialog");
        QTRY_VERIFY(dialog && dialog->isVisible());
        QCOMPARE(session->links()->url(), u"https://zephrin.chat/docs/(guide)"_qs);
        QCOMPARE(visual(*host, "externalLinkUrl")->property("text").toString(),
                 u"https://zephrin.chat/docs/(guide)"_qs);
        save(*host, "external-link-" + language);
        click(*host, visual(*host, "externalLinkCancel"));
        QTRY_VERIFY(!dialog->isVisible());
        QVERIFY(opened.isEmpty());
        clickLink();
        QTRY_VERIFY(dialog->isVisible());
        click(*host, visual(*host, "externalLinkOpen"));
        QTRY_COMPARE(opened, QStringList{u"https://zephrin.chat/docs/(guide)"_qs});
        QTRY_VERIFY(!dialog->isVisible());

        // The composer by keyboard: "@" suggestions, Enter applies, Enter sends; the message lands.
        QQuickItem* input = visual(*host, "composerInput");
        QVERIFY(input);
        session->messaging()->channelMessages()->setReplyTarget(general, store->messages(general).last());
        click(*host, input);
        QTRY_VERIFY(input->hasActiveFocus());
        for (const QChar c : u"hello @ay"_qs)
            QTest::keyClick(window, c.toLatin1());
        QTRY_VERIFY(visual(*host, "mentionSuggestions") && visual(*host, "mentionSuggestions")->isVisible());
        QTRY_VERIFY(visual(*host, "replyBar")->isVisible());
        save(*host, "composer-" + language);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(!visual(*host, "mentionSuggestions")->isVisible());
        QVERIFY(input->hasActiveFocus());
        for (const QChar c : u"see you"_qs)
            QTest::keyClick(window, c.toLatin1());
        const qsizetype listed = store->messages(general).size();
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(store->messages(general).size(), listed + 1);
        QVERIFY(store->messages(general).last().content.startsWith(u"hello <@"_qs));
        QVERIFY(store->messages(general).last().content.endsWith(u"> see you"_qs));
        QTRY_COMPARE(input->property("text").toString(), QString());
        QVERIFY(!visual(*host, "replyBar")->isVisible());

        // Scrolled to the top, older pages land above while the rows in view stay where they are.
        // Each page is held by the service until the row in view has been measured.
        const QString path = u"/api/channels/"_qs + general + u"/messages"_qs;
        for (int prepend = 1; prepend <= 3; ++prepend) {
            const int before = list->property("count").toInt();
            QCOMPARE(control.post("/api/_test/hold", {{"method", "GET"}, {"path", path}}).status, 204);
            QMetaObject::invokeMethod(list, "positionViewAtBeginning");
            QTRY_COMPARE(control.get("/api/_test/held?method=GET&path=" + path).json().value("count").toInt(),
                         1);
            list->setProperty("contentY", list->property("contentY").toReal() + 300);
            // Measured once the rows in view have stopped settling (pictures, the composer giving
            // back the reply bar's room): only the page landing may move them after this.
            std::pair<QString, qreal> measured;
            const auto settled = [&] {
                const std::pair<QString, qreal> now = firstVisibleRow(list);
                QTest::qWait(100);
                measured = firstVisibleRow(list);
                return !now.first.isEmpty() && now == measured;
            };
            QTRY_VERIFY(settled());
            const auto [anchor, top] = measured;
            QCOMPARE(control.post("/api/_test/release", {{"method", "GET"}, {"path", path}}).status, 200);
            QTRY_COMPARE(list->property("count").toInt(), before + 50);
            window->grabWindow(); // the next frame, as the user sees it
            QVERIFY(messageRows(list).contains(anchor));
            const qreal shifted = messageRows(list).value(anchor)->mapToItem(list, QPointF(0, 0)).y() - top;
            QVERIFY2(qAbs(shifted) <= 1.0, qPrintable(QString("moved by %1 px").arg(shifted)));
            QTest::qWait(300); // the row is held in place for a few frames; a user reads a moment
        }

        // A failed older page leaves "Load more" at the top; pressing it loads the page.
        QCOMPARE(
            control.post("/api/_test/fail-next", {{"method", "GET"}, {"path", path}, {"status", 503}}).status,
            204);
        int count = list->property("count").toInt();
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        QTRY_VERIFY(visual(*host, "loadMoreButton") && visual(*host, "loadMoreButton")->isVisible());
        QCOMPARE(list->property("count").toInt(), count);
        save(*host, "timeline-load-more-" + language);
        click(*host, visual(*host, "loadMoreButton"));
        QTRY_COMPARE(list->property("count").toInt(), count + 50);

        // A jump: the window around the target, the target centred and highlighted.
        const QString target = store->messages(general).at(20).id;
        store->queueJumpTarget({community->activeServerId(), general, target, "reply"});
        QTRY_COMPARE(store->highlightedMessageId(), target);
        QTRY_VERIFY(messageRows(list).contains(target));
        QQuickItem* row = messageRows(list).value(target);
        const auto centreOffset = [&] {
            return row->mapToItem(list, QPointF(0, row->height() / 2)).y() - list->height() / 2;
        };
        QTRY_VERIFY2(qAbs(centreOffset()) <= 2.0,
                     qPrintable(QString("off centre by %1 px").arg(centreOffset())));
        QVERIFY(row->property("highlighted").toBool());
        QTRY_VERIFY(visual(*host, "jumpToPresentButton") &&
                    visual(*host, "jumpToPresentButton")->isVisible());
        save(*host, "timeline-jump-" + language);
        click(*host, visual(*host, "jumpToPresentButton"));
        QTRY_VERIFY(!visual(*host, "jumpToPresentButton")->isVisible());
        QTRY_VERIFY(timeline->property("atBottom").toBool());

        // Someone typing, a send that fails: the typing line, the failure line with Retry.
        const QJsonObject typing{{"username", "demo"},
                                 {"event", "TypingStarted"},
                                 {"arguments", QJsonArray{QJsonObject{{"channelId", general},
                                                                      {"userId", "someone-else"},
                                                                      {"username", "ayse.yilmaz"},
                                                                      {"displayName", "Ayşe Yılmaz"}}}}};
        QCOMPARE(control.post("/api/_test/hub/invoke", typing).status, 204);
        QTRY_VERIFY(visual(*host, "typingLine")->isVisible());
        const QString messagesPath = u"/api/channels/"_qs + general + u"/messages"_qs;
        QCOMPARE(
            control
                .post("/api/_test/fail-next", {{"method", "POST"}, {"path", messagesPath}, {"status", 500}})
                .status,
            204);
        click(*host, input);
        QTRY_VERIFY(input->hasActiveFocus());
        for (const QChar c : u"try again"_qs)
            QTest::keyClick(window, c.toLatin1());
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(visual(*host, "sendFailure")->isVisible());
        QCOMPARE(input->property("text").toString(), u"try again"_qs);
        save(*host, "composer-failure-" + language);
        click(*host, visual(*host, "retrySendButton"));
        QTRY_VERIFY(!visual(*host, "sendFailure")->isVisible());
        QTRY_COMPARE(store->messages(general).last().content, u"try again"_qs);

        // A channel without messages shows its empty state.
        community->setActiveChannel(showcase);
        QTRY_VERIFY(visual(*host, "timelineEmpty") && visual(*host, "timelineEmpty")->isVisible());
        QCOMPARE(list->property("count").toInt(), 0);
        save(*host, "timeline-empty-" + language);
    }

    void theAttachments_data() { languageRows(); }

    // Seeded files in #general: thumbnails from access URLs, a file row with Save, an audio
    // player; the preview; the pending strip in its three states; files dragged over the channel.
    void theAttachments() {
        QFETCH(QString, language);
        QTemporaryDir dataDir;
        auto host = startHost(dataDir.path(), language);
        QVERIFY(host);
        QQuickWindow* window = host->mainWindow().window();
        signInToMainPage(*host);
        Session* session = host->app().session();
        const QString general = openChannel(session, u"general"_qs);
        QVERIFY(!general.isEmpty());
        QTRY_VERIFY(visual(*host, "messageList"));
        auto* list = visual(*host, "messageList");
        QTRY_COMPARE(list->property("count").toInt(), 50);

        // The message with a PDF and a voice note, with the two pictures above it.
        ChannelMessageStore* store = session->messaging()->channelMessages();
        QString files, pictures;
        for (const Message& m : store->messages(general)) {
            if (m.attachments.size() == 2 && m.attachments[0].contentType == u"application/pdf")
                files = m.id;
            if (m.attachments.size() == 2 && m.attachments[0].isImage)
                pictures = m.id;
        }
        QVERIFY(!files.isEmpty() && !pictures.isEmpty());
        MessageListModel* model = session->messaging()->timelineModel();
        // Rows take their real heights once built: place the files at the bottom until they stay.
        const auto filesAtBottom = [&] {
            QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, model->rowOfMessage(files)),
                                      Q_ARG(int, 2 /* ListView.End */));
            QTest::qWait(300);
            const QHash<QString, QQuickItem*> rows = messageRows(list);
            if (!rows.contains(pictures) || !rows.contains(files))
                return false;
            QQuickItem* row = rows.value(files);
            return qAbs(row->mapToItem(list, QPointF(0, row->height())).y() - list->height()) < 2;
        };
        QTRY_VERIFY_WITH_TIMEOUT(filesAtBottom(), 15000);
        QQuickItem* fileRow = messageRows(list).value(files);
        QTRY_VERIFY(visual(fileRow, "attachmentFile") && visual(fileRow, "attachmentAudio"));
        // The lower of the two pictures is the one in view.
        QQuickItem* picture = nullptr;
        std::function<void(QQuickItem*)> lowest = [&](QQuickItem* item) {
            if (item->objectName() == u"attachmentImage" &&
                (!picture || item->mapToScene(QPointF()).y() > picture->mapToScene(QPointF()).y()))
                picture = item;
            for (QQuickItem* child : item->childItems())
                lowest(child);
        };
        lowest(messageRows(list).value(pictures));
        QVERIFY(picture);
        const auto loaded = [](QQuickItem* frame) {
            for (QQuickItem* child : frame->childItems()) {
                if (child->inherits("QQuickImage"))
                    return child->property("status").toInt() == 1; // Image.Ready
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(loaded(picture), 10000);
        // The thumbnail came through an access URL, not the bare one.
        for (QQuickItem* child : picture->childItems()) {
            if (child->inherits("QQuickImage"))
                QVERIFY(child->property("source").toUrl().query().contains("signature="));
        }
        QCOMPARE(visual(fileRow, "saveAttachmentButton")->property("text").toString(),
                 language == u"en" ? u"Save"_qs : u"Kaydet"_qs);
        save(*host, "attachments-message-" + language);

        // The preview: the picture over the window; Escape closes it.
        click(*host, picture);
        QQuickItem* preview = visual(*host, "imagePreview");
        QTRY_VERIFY(preview && preview->isVisible());
        QQuickItem* previewImage = visual(*host, "previewImage");
        QTRY_COMPARE(previewImage->property("status").toInt(), 1);
        save(*host, "attachments-preview-" + language);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!preview->isVisible());

        // Files waiting to go: one uploading, one ready, one refused by the storage.
        QTemporaryDir files_;
        const auto write = [&](const QString& name, int size) {
            QFile file(files_.filePath(name));
            file.open(QIODevice::WriteOnly);
            file.write(QByteArray(size, 'z'));
            return QUrl::fromLocalFile(file.fileName());
        };
        PendingAttachmentList* pending = session->messaging()->composer()->attachments();
        QImage holiday(320, 200, QImage::Format_RGB32);
        for (int y = 0; y < holiday.height(); ++y)
            for (int x = 0; x < holiday.width(); ++x)
                holiday.setPixel(x, y, qRgb(40 + x / 2, 120 + y / 3, 200 - x / 4));
        QVERIFY(holiday.save(files_.filePath("holiday.jpg"), "JPEG"));
        pending->addUrls({QUrl::fromLocalFile(files_.filePath("holiday.jpg")), write("budget.xlsx", 180000),
                          write("notes.txt", 900)});
        const QList<PendingAttachment> items = pending->items();
        pending->patchAttachment(items[0].id, [](PendingAttachment& entry) {
            entry.status = PendingAttachment::Status::Uploading;
            entry.progress = 0.4;
        });
        pending->patchAttachment(items[1].id, [](PendingAttachment& entry) {
            entry.status = PendingAttachment::Status::Uploaded;
        });
        pending->patchAttachment(items[2].id, [&](PendingAttachment& entry) {
            entry.status = PendingAttachment::Status::Error;
            entry.error = host->app().i18n()->translate(u"chat.uploadFailed"_qs);
        });
        QTRY_VERIFY(visual(*host, "pendingAttachments") && visual(*host, "pendingAttachments")->isVisible());
        const QString holidaySize = pending->data(pending->index(0), PendingAttachmentList::SizeTextRole).toString();
        QVERIFY(showsText(visual(*host, "pendingAttachments"),
                          holidaySize + (language == u"en" ? u" - Uploading"_qs : u" - Yükleniyor"_qs)));
        // The picture's own preview, drawn from the file without going through a URL.
        bool previewed = false;
        std::function<void(QQuickItem*)> findPreview = [&](QQuickItem* item) {
            if (item->inherits("zephrin::LocalImage") && item->property("ready").toBool())
                previewed = true;
            for (QQuickItem* child : item->childItems())
                findPreview(child);
        };
        findPreview(visual(*host, "pendingAttachments"));
        QVERIFY(previewed);
        QVERIFY(showsText(visual(*host, "pendingAttachments"),
                          language == u"en" ? u"175.8 KB - Ready"_qs : u"175.8 KB - Hazır"_qs));
        save(*host, "attachments-pending-" + language);
        pending->clearAttachments();

        // Files dragged over the channel: the overlay says where they go; dropping attaches them.
        QMimeData mime;
        mime.setUrls({write("dropped.pdf", 4000)});
        const QPoint over = visual(*host, "serverCentre")->mapToScene(QPointF(300, 200)).toPoint();
        QDragEnterEvent enter(over, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &enter);
        QDragMoveEvent move(over + QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &move);
        QTRY_VERIFY(visual(*host, "dropOverlay")->property("containsDrag").toBool());
        QVERIFY(showsText(visual(*host, "dropOverlay"), language == u"en" ? u"Drop files"_qs : u"Dosyaları bırak"_qs));
        save(*host, "attachments-drop-" + language);
        QDropEvent drop(QPointF(over + QPoint(5, 5)), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &drop);
        QTRY_COMPARE(pending->count(), 1);
        QCOMPARE(pending->items().first().file.name, u"dropped.pdf"_qs);
        QTRY_VERIFY(!visual(*host, "dropOverlay")->property("containsDrag").toBool());
        pending->clearAttachments();
    }

    void theComposerTools_data() { languageRows(); }

    // The composer's "/" suggestions and the bot bar, the emoji grid, a send on its way, and an
    // own message edited in place.
    void theComposerTools() {
        QFETCH(QString, language);
        QTemporaryDir dataDir;
        auto host = startHost(dataDir.path(), language);
        QVERIFY(host);
        QQuickWindow* window = host->mainWindow().window();
        signInToMainPage(*host);
        Session* session = host->app().session();
        const QString help = openChannel(session, u"help"_qs);
        QVERIFY(!help.isEmpty());
        QQuickItem* input = nullptr;
        QTRY_VERIFY((input = visual(*host, "composerInput")));
        // The page may still be laying out: click until the text has the focus.
        const auto focusInput = [&] {
            if (!input->hasActiveFocus() && input->isEnabled())
                click(*host, input);
            return input->hasActiveFocus();
        };
        QTRY_VERIFY_WITH_TIMEOUT(focusInput(), 10000);

        // "/ro": both bots' /roll; Down and Enter pick the second; the bar names its bot.
        for (const QChar c : u"/ro"_qs)
            QTest::keyClick(window, c.toLatin1());
        QTRY_VERIFY(visual(*host, "commandSuggestions")->isVisible());
        save(*host, "composer-commands-" + language);
        QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(!visual(*host, "commandSuggestions")->isVisible());
        QCOMPARE(input->property("text").toString(), u"/roll "_qs);
        QTRY_VERIFY(visual(*host, "commandBar")->isVisible());
        QVERIFY(showsText(visual(*host, "commandBar"), u"/roll [dice]"_qs) ||
                showsText(visual(*host, "commandBar"), u"/roll [sides]"_qs));
        for (const QChar c : u"2d6"_qs)
            QTest::keyClick(window, c.toLatin1());
        save(*host, "composer-command-bar-" + language);
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Delete);
        QTRY_VERIFY(!visual(*host, "commandBar")->isVisible());

        // The emoji grid: a pick goes in at the caret and the grid closes.
        click(*host, visual(*host, "emojiButton"));
        QTRY_VERIFY(visual(*host, "emojiGrid")->isVisible());
        save(*host, "composer-emoji-" + language);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!visual(*host, "emojiGrid")->isVisible());

        // A send held by the service: the composer waits with a busy send button.
        TestHttpClient control(m_service->baseUrl());
        const QString path = u"/api/channels/"_qs + help + u"/messages"_qs;
        QCOMPARE(control.post("/api/_test/hold", {{"method", "POST"}, {"path", path}}).status, 204);
        QTRY_VERIFY_WITH_TIMEOUT(focusInput(), 10000);
        for (const QChar c : u"on its way"_qs)
            QTest::keyClick(window, c.toLatin1());
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(session->messaging()->composer()->busy());
        QVERIFY(!input->isEnabled());
        save(*host, "composer-sending-" + language);
        QCOMPARE(control.post("/api/_test/release", {{"method", "POST"}, {"path", path}}).status, 200);
        QTRY_VERIFY(!session->messaging()->composer()->busy());
        ChannelMessageStore* store = session->messaging()->channelMessages();
        QTRY_COMPARE(store->messages(help).last().content, u"on its way"_qs);

        // Up in the empty composer edits that message in place; Enter saves.
        QTRY_VERIFY(input->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_Up);
        QQuickItem* inlineInput = nullptr;
        QTRY_VERIFY((inlineInput = visual(*host, "inlineEditorInput")) && inlineInput->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_End);
        for (const QChar c : u" now"_qs)
            QTest::keyClick(window, c.toLatin1());
        save(*host, "composer-editing-" + language);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(store->messages(help).last().content, u"on its way now"_qs);
        QTRY_VERIFY(!visual(*host, "inlineEditorInput"));
        QTRY_VERIFY(input->hasActiveFocus());
    }

    void theNotificationCentre_data() { languageRows(); }

    // The bell and its badge, the centre with every kind and age of the demo data, driven by
    // keys and pointer; tag counts on channel rows; the channel menu; the server page's switch.
    // Its own service: marking read changes what the other screens would show.
    void theNotificationCentre() {
        QFETCH(QString, language);
        LocalServiceProcess service(QStringList{"--seed", "demo", "--test-controls"});
        QVERIFY2(service.start(), qPrintable(service.errorString()));
        QTemporaryDir dataDir;
        auto host = startHost(dataDir.path(), language, &service);
        QVERIFY(host);
        QQuickWindow* window = host->mainWindow().window();
        signInToMainPage(*host);
        Session* session = host->app().session();
        NotificationCenterStore* center = session->notifications()->center();
        QTRY_VERIFY(center->hydrated());
        QQuickItem* bell = visual(*host, "notificationButton");
        QVERIFY(bell && bell->isEnabled());
        QCOMPARE(bell->property("badge").toString(), QStringLiteral("6"));
        QCOMPARE(bell->property("imageSource").toUrl().fileName(), QStringLiteral("bell-unread.svg"));

        // Tag counts on the channel rows; a count above 99 reads "99+".
        const QString help = openChannel(session, u"help"_qs);
        center->setChannelTagCount(help, 120);
        QStringList badges;
        const auto collectBadges = [&] {
            badges.clear();
            QQuickItem* list = visual(*host, "channelListView");
            std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
                if (item->objectName() == u"tagBadge" && item->isVisible())
                    badges.append(item->property("text").toString());
                for (QQuickItem* child : item->childItems())
                    walk(child);
            };
            walk(list);
            badges.sort();
            return badges == QStringList{"2", "99+"};
        };
        QTRY_VERIFY2(collectBadges(), qPrintable(badges.join(u',')));
        save(*host, "notifications-channel-rows-" + language);

        // Opens from the bell, newest first; Escape closes it.
        click(*host, bell);
        QTRY_VERIFY(visual(*host, "notificationPanel") && visual(*host, "notificationPanel")->isVisible());
        QQuickItem* entries = visual(*host, "notificationEntries");
        QTRY_VERIFY(entries->hasActiveFocus());
        QCOMPARE(entries->property("count").toInt(), 8);
        save(*host, "notifications-centre-" + language);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!session->notifications()->centerOpen());
        QTRY_VERIFY(bell->hasActiveFocus());

        // A click outside the panel closes it too.
        click(*host, bell);
        QTRY_VERIFY(session->notifications()->centerOpen());
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(window->width() - 40, window->height() / 2));
        QTRY_VERIFY(!session->notifications()->centerOpen());

        // Down to the second entry (the reaction in #general), Enter opens it.
        click(*host, bell);
        QTRY_VERIFY(entries->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_Down);
        QTRY_COMPARE(entries->property("currentIndex").toInt(), 1);
        const QString second = session->notifications()->list()->get(1, "notificationId").toString();
        QCOMPARE(session->notifications()->list()->get(1, "kind").toString(), QStringLiteral("reaction"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(!session->notifications()->centerOpen());
        QVERIFY(center->notification(second)->isRead);
        QTRY_COMPARE(session->community()->store()->activeChannelId(), center->notification(second)->channelId);

        // The channel menu: the four levels and the mute durations.
        QQuickItem* list = visual(*host, "channelListView");
        QQuickItem* generalRow = nullptr;
        std::function<void(QQuickItem*)> findRow = [&](QQuickItem* item) {
            if (!generalRow && item->property("itemId").toString() == center->notification(second)->channelId &&
                item->property("name").toString() == u"general")
                generalRow = item;
            for (QQuickItem* child : item->childItems())
                findRow(child);
        };
        findRow(list);
        QVERIFY(generalRow);
        QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier,
                          generalRow->mapToScene(QPointF(40, generalRow->height() / 2)).toPoint());
        QObject* menu = window->findChild<QObject*>("channelMenu");
        QVERIFY(menu);
        QTRY_VERIFY(menu->property("visible").toBool());
        QTRY_VERIFY(visual(window->contentItem()->parentItem() ? window->contentItem()->parentItem()
                                                                : window->contentItem(),
                           "channelLevel:MentionsOnly"));
        save(*host, "notifications-channel-menu-" + language);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!menu->property("visible").toBool());

        // The server page's mention switch, on by default.
        session->frame()->settingsDialog()->show("server");
        QTRY_VERIFY(visual(*host, "serverMentionsSwitch"));
        QQuickItem* mentions = visual(*host, "serverMentionsSwitch");
        QTRY_VERIFY(mentions->property("checked").toBool());
        QVERIFY(mentions->isEnabled());
        save(*host, "notifications-server-page-" + language);
        session->frame()->settingsDialog()->close();

        // Mark all read: the badge goes, the plain bell returns, the button turns off.
        click(*host, bell);
        QTRY_VERIFY(session->notifications()->centerOpen());
        QQuickItem* markAll = visual(*host, "notificationMarkAll");
        QTRY_VERIFY(markAll->isEnabled());
        click(*host, markAll);
        QTRY_COMPARE(center->unreadCount(), 0);
        QTRY_VERIFY(!markAll->isEnabled());
        QCOMPARE(bell->property("badge").toString(), QString());
        QCOMPARE(bell->property("imageSource").toUrl().fileName(), QStringLiteral("bell.svg"));
        save(*host, "notifications-centre-read-" + language);
        // A user with nothing yet sees the empty state.
        center->applyCenterSnapshot({}, {}, 0);
        QTRY_VERIFY(visual(*host, "notificationEmpty") && visual(*host, "notificationEmpty")->isVisible());
        save(*host, "notifications-centre-empty-" + language);
    }

    // Against a real notification daemon: a mention in another server while the window is
    // hidden goes to the desktop with its title and escaped body; the daemon's action brings
    // the window back at the message, highlighted. Runs under ctest's private bus.
    void aDesktopNotificationLeadsToItsMessage() {
        if (qEnvironmentVariableIsEmpty("ZEPHRIN_TEST_BUS_SERVICES"))
            QSKIP("needs a session bus of its own (ctest: tst_views_e2e_desktop_notification)");
        QTemporaryDir dir;
        QFile config(dir.filePath("dunstrc"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("[global]\n    markup = full\n[urgency_normal]\n    timeout = 0\n");
        config.close();
        QProcess dunst;
        dunst.start("dunst", {"-conf", config.fileName()});
        QVERIFY(dunst.waitForStarted());
        const auto stopDunst = qScopeGuard([&] {
            dunst.terminate();
            dunst.waitForFinished();
        });
        const QString daemon = QStringLiteral("org.freedesktop.Notifications");
        QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::sessionBus().interface()->isServiceRegistered(daemon), 20000);
        QProcess monitor;
        monitor.start("dbus-monitor", {"--session", "interface='org.freedesktop.Notifications',member='Notify'"});
        QVERIFY(monitor.waitForStarted());
        QString seen;
        connect(&monitor, &QProcess::readyReadStandardOutput, this,
                [&] { seen += QString::fromUtf8(monitor.readAllStandardOutput()); });
        QTRY_VERIFY_WITH_TIMEOUT(seen.contains("NameAcquired"), 20000);

        LocalServiceProcess service(QStringList{"--seed", "demo", "--test-controls"});
        QVERIFY2(service.start(), qPrintable(service.errorString()));
        QTemporaryDir dataDir;
        auto host = startHost(dataDir.path(), "en", &service);
        QVERIFY(host);
        QQuickWindow* window = host->mainWindow().window();
        signInToMainPage(*host);
        Session* session = host->app().session();
        CommunityStore* community = session->community()->store();
        const QString zephrinCommunity = community->activeServerId();
        QString general;
        for (const ChannelRecord& channel : community->channels(zephrinCommunity)) {
            if (channel.name == u"general")
                general = channel.id;
        }
        QVERIFY(!general.isEmpty());
        QString gameNight;
        for (const ServerRecord& server : community->servers()) {
            if (server.name == u"Game Night")
                gameNight = server.id;
        }
        session->community()->loader()->open(gameNight);
        QTRY_COMPARE(community->activeServerId(), gameNight);
        window->hide();
        QTRY_VERIFY(!window->isVisible());

        TestHttpClient control(service.baseUrl());
        const TestHttpReply posted = control.post(
            "/api/_test/channels/" + general + "/messages",
            {{"authorUsername", "jonas.berg"},
             {"content", "<@" + session->account()->auth()->userId() + "> look <b>here</b> & now"}});
        QCOMPARE(posted.status, 201);
        const QString messageId = posted.json().value("id").toString();
        QTRY_VERIFY_WITH_TIMEOUT(seen.contains(QStringLiteral("Jonas Berg · Zephrin Community")), 20000);
        QVERIFY2(seen.contains("#general: @Demo User look &lt;b&gt;here&lt;/b&gt; &amp; now"), qPrintable(seen));
        QVERIFY(seen.contains("open-notification"));
        QVERIFY(std::any_of(session->notifications()->center()->notifications().begin(),
                            session->notifications()->center()->notifications().end(),
                            [&](const Notification& n) { return n.messageId == messageId; }));

        QCOMPARE(QProcess::execute("dunstctl", {"action", "0"}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 20000);
        QTRY_COMPARE(community->activeServerId(), zephrinCommunity);
        QTRY_COMPARE(community->activeChannelId(), general);
        QTRY_COMPARE_WITH_TIMEOUT(session->messaging()->channelMessages()->highlightedMessageId(), messageId, 20000);
        save(*host, "notifications-desktop-click-en");
        monitor.terminate();
        monitor.waitForFinished();
    }

    // Until the voice stage exists, a voice channel shows a plain join and leave button; a click
    // on the channel joins, and the channel's row counts the user in.
    void theVoicePlaceholderJoinsAndLeaves() {
        LocalServiceProcess service(QStringList{"--seed", "demo"});
        QVERIFY2(service.start(), qPrintable(service.errorString()));
        FakeRoomFactory rooms;
        QTemporaryDir dataDir;
        auto host = startHost(dataDir.path(), u"en"_qs, &service, rooms.factory());
        QVERIFY(host);
        signInToMainPage(*host);
        Session* session = host->app().session();
        // The media room knows the user by his id.
        zephrin::testing::FakeRoomScript script;
        script.localParticipant = {.identity = session->account()->auth()->userId(), .name = u"Demo User"_qs};
        rooms.setScript(script);
        CommunityStore* community = session->community()->store();
        QString lounge;
        for (const ChannelRecord& channel : community->channels(community->activeServerId())) {
            if (channel.name == u"Lounge")
                lounge = channel.id;
        }
        QVERIFY(!lounge.isEmpty());
        const auto loungeRow = [&]() -> QQuickItem* {
            std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* item) -> QQuickItem* {
                if (item->property("itemId").toString() == lounge)
                    return item;
                for (QQuickItem* child : item->childItems()) {
                    if (QQuickItem* found = find(child))
                        return found;
                }
                return nullptr;
            };
            return find(visual(*host, "channelListView"));
        };
        QTRY_VERIFY(loungeRow());
        QCOMPARE(loungeRow()->property("occupants").toInt(), 2);

        click(*host, loungeRow());
        QQuickItem* button = visual(*host, "voiceJoinButton");
        QVERIFY(button);
        QTRY_COMPARE(button->property("text").toString(), u"Leave channel"_qs);
        QCOMPARE(session->voice()->store()->activeChannelId(), lounge);
        QTRY_COMPARE(loungeRow()->property("occupants").toInt(), 3);
        save(*host, "voice-placeholder-joined-en");

        click(*host, button);
        QTRY_COMPARE(button->property("text").toString(), u"Join channel"_qs);
        QVERIFY(session->voice()->store()->activeScope().isEmpty());
        QTRY_COMPARE(loungeRow()->property("occupants").toInt(), 2);
        QVERIFY(!rooms.lastRoom() || !rooms.lastRoom()->isConnected());
    }

    void mainPageSwitcherSettingsAndToasts_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("tr") << "tr";
    }

    void mainPageSwitcherSettingsAndToasts() {
        QFETCH(QString, language);
        QTemporaryDir dataDir;
        auto host = startHost(dataDir.path(), language);
        QVERIFY(host);
        QQuickWindow* window = host->mainWindow().window();

        // The main page starts, then shows its workspace and rail.
        signInToMainPage(*host);
        Session* session = host->app().session();
        QTRY_VERIFY(visual(*host, "bottomRail") && visual(*host, "bottomRail")->isVisible());
        QVERIFY(visual(*host, "userPanel"));
        // The demo seed gives the user four servers; the first one opens.
        QCOMPARE(session->community()->store()->serverCount(), 4);
        QTRY_VERIFY(visual(*host, "channelColumn"));
        QTRY_VERIFY(visual(*host, "memberColumn"));
        QTRY_VERIFY(session->community()->memberList()->count() > 0);
        QTRY_VERIFY(session->community()->channelList()->count() > 0);

        // Controls whose feature is not built yet are not offered: no "+" in the dock, and a
        // server's menu (settings, leave, delete) does not open empty.
        QVERIFY(!visual(*host, "addServerButton"));
        QVERIFY(!visual(*host, "userAvatar")->isEnabled()); // the profile window comes with profiles
        const QString firstServer = session->community()->store()->servers().first().id;
        QQuickItem* serverButton = visual(*host, qPrintable("server:" + firstServer));
        QVERIFY(serverButton);
        QTest::mouseClick(
            window, Qt::RightButton, Qt::NoModifier,
            serverButton->mapToScene(QPointF(serverButton->width() / 2, serverButton->height() / 2))
                .toPoint());
        // A menu opens within the click's own handling, so there is nothing to wait for.
        QVERIFY(!visual(*host, "serverMenuSettings") || !visual(*host, "serverMenuSettings")->isVisible());
        QVERIFY(!visual(*host, "serverMenuLeave") || !visual(*host, "serverMenuLeave")->isVisible());
        // Section titles show in capitals of the page's language (Turkish i → İ).
        const QString onlineSection = host->app().i18n()->translate("presence.online");
        QTRY_VERIFY(visibleTexts(*host).contains(host->app().i18n()->upperCaseText(onlineSection)));
        if (language == u"tr")
            QVERIFY(visibleTexts(*host).contains(QStringLiteral("ÇEVRİM İÇİ")));
        save(*host, "main-page-" + language);

        // The settings open at the voice tab from the rail, and close by a click outside.
        click(*host, visual(*host, "settingsTool"));
        QTRY_VERIFY(visual(*host, "settingsDialog")->isVisible());
        QCOMPARE(session->frame()->settingsDialog()->tab(), QStringLiteral("audio"));
        save(*host, "settings-" + language);

        // Choosing the other language in the settings redraws every visible text at once and
        // stores the choice.
        I18n* i18n = host->app().i18n();
        const QString other = language == u"en" ? QStringLiteral("tr") : QStringLiteral("en");
        const QSet<QString> stale = textsOnlyIn(language) - textsKeptAcrossLanguages(session);
        QVERIFY(visual(*host, "localeSelectBox"));
        click(*host, visual(*host, "localeSelectBox"));
        const QString optionText = i18n->translateIn(language, "settings.audio.locale." + other);
        QTRY_VERIFY(itemShowing(window->contentItem(), optionText));
        click(*host, itemShowing(window->contentItem(), optionText));
        QTRY_COMPARE(i18n->localeName(), other);
        QCOMPARE(host->app().settings()->localePreference(), other);
        QTRY_VERIFY(visibleTexts(*host).contains(i18n->translateIn(other, "settings.audio.title")));
        const QStringList shown = visibleTexts(*host);
        for (const QString& text : shown)
            QVERIFY2(!stale.contains(text), qPrintable("still in the old language: " + text));
        save(*host, "settings-language-" + other);
        i18n->setLocalePreference(language);
        QTRY_VERIFY(visibleTexts(*host).contains(i18n->translateIn(language, "settings.audio.title")));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(8, window->height() / 2));
        QTRY_VERIFY(!session->frame()->settingsDialog()->isOpen());

        // Ctrl+K opens the switcher with the field focused; typing filters.
        QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY(session->frame()->quickSwitcher()->isOpen());
        QQuickItem* field = visual(*host, "quickSwitcherField");
        QTRY_VERIFY(field->hasActiveFocus());
        const QString query = QStringLiteral("o");
        for (const QChar c : query)
            QTest::keyClick(window, c.toLatin1());
        QTRY_COMPARE(session->frame()->quickSwitcher()->query(), query);
        save(*host, "quick-switcher-" + language);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!session->frame()->quickSwitcher()->isOpen());
        QCOMPARE(session->frame()->quickSwitcher()->query(), QString());

        // A toast over the page; a click takes it away.
        session->frame()->toasts()->success(
            host->app().i18n()->translate(QStringLiteral("app.invite.accepted")));
        QTRY_VERIFY(visual(*host, "toast"));
        save(*host, "toast-" + language);
        click(*host, visual(*host, "toast"));
        QTRY_VERIFY(!visual(*host, "toast"));

        // Without servers the workspace is empty, with both placeholders.
        session->community()->store()->reset();
        session->community()->unread()->reset();
        QTRY_VERIFY(visual(*host, "emptyWorkspace"));
        QVERIFY(visual(*host, "memberPlaceholder"));
        QVERIFY(visual(*host, "channelPlaceholder"));
        QVERIFY(!visual(*host, "emptyAddServer")); // comes with the create-or-join window
        save(*host, "empty-workspace-" + language);
    }
};

QTEST_MAIN(TestViewsE2e)
#include "tst_views_e2e.moc"
