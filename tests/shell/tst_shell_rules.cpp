/*
 * Checks the shell's decision rules as plain input and output: when to start hidden, which
 * platform commands are granted, which URLs may load, which shortcuts are swallowed, and how title
 * bar drags and manual resizes behave. For most rules a slot ending in _data fills a table, and Qt
 * Test runs the slot of the same name once per row, where QFETCH reads the columns by name. The
 * class keeps no fields, so rows share no state. The drag life cycle needs a sequence of calls and
 * therefore has a plain slot without a table.
 */
#include "access_list.h"
#include "content_policy.h"
#include "frame/qml/title_bar_drag.h"
#include "frame/qml/window_resize.h"
#include "input_guard.h"
#include "launch_options.h"

#include <QTest>

using namespace zephrin;

class TestShellRules : public QObject {
    Q_OBJECT

private slots:
    // The flag must match a whole argument, letter for letter. Its position among the others does
    // not matter, but another case, a value after "=" or a single dash leaves the window visible.
    void hiddenFlag_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("no arguments") << QStringList{"zephrin"} << false;
        QTest::newRow("--hidden") << QStringList{"zephrin", "--hidden"} << true;
        QTest::newRow("among others") << QStringList{"zephrin", "-v", "--hidden", "x"} << true;
        QTest::newRow("other letter case") << QStringList{"zephrin", "--Hidden"} << false;
        QTest::newRow("with a value") << QStringList{"zephrin", "--hidden=true"} << false;
        QTest::newRow("single dash") << QStringList{"zephrin", "-hidden"} << false;
        // The first list element is the program's own name, so "--hidden" there must not count as
        // an option.
        QTest::newRow("program name only counts as program") << QStringList{"--hidden"} << false;
    }

    void hiddenFlag() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, hidden);
        QCOMPARE(startsHidden(arguments), hidden);
    }

    // A grant belongs to the pair of family and command, not to the command name alone: "register"
    // is granted for global-shortcut and refused for deep-link further down.
    void accessList_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("granted");
        QTest::newRow("minimise") << "window"
                                  << "minimize" << true;
        QTest::newRow("toggle maximise") << "window"
                                         << "toggle_maximize" << true;
        QTest::newRow("drag") << "window"
                              << "start_dragging" << true;
        QTest::newRow("maximised query") << "window"
                                         << "is_maximized" << true;
        QTest::newRow("attention") << "window"
                                   << "request_user_attention" << true;
        // The refused window commands are listed as well as the granted ones, so a rule that let
        // the whole "window" family through would fail here.
        QTest::newRow("hide the window") << "window"
                                         << "hide" << false;
        QTest::newRow("resize the window") << "window"
                                           << "set_size" << false;
        QTest::newRow("move the window") << "window"
                                         << "set_position" << false;
        QTest::newRow("destroy the window") << "window"
                                            << "destroy" << false;
        QTest::newRow("updater directly") << "updater"
                                          << "check" << false;
        QTest::newRow("shell execution") << "shell"
                                         << "open" << false;
        QTest::newRow("autostart") << "autostart"
                                   << "enable" << true;
        QTest::newRow("deep link") << "deep-link"
                                   << "get_current" << true;
        QTest::newRow("deep link registration") << "deep-link"
                                                << "register" << false;
        QTest::newRow("push-to-talk") << "global-shortcut"
                                      << "register" << true;
        QTest::newRow("unregister all shortcuts") << "global-shortcut"
                                                  << "unregister_all" << false;
        QTest::newRow("notify") << "notification"
                                << "notify" << true;
        QTest::newRow("unknown family") << "fs"
                                        << "read_file" << false;
    }

    void accessList() {
        QFETCH(QString, family);
        QFETCH(QString, command);
        QFETCH(bool, granted);
        QCOMPARE(isGrantedPlatformCommand(family, command), granted);
    }

    // Each URL has two expected verdicts, one per mode. They differ only in the two loopback rows,
    // which development mode adds; no row is allowed in release and refused in development.
    void contentPolicy_data() {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<bool>("release");
        QTest::addColumn<bool>("development");
        QTest::newRow("own resources") << QUrl("qrc:/zephrin/icons/zephrin.svg") << true << true;
        QTest::newRow("data URL") << QUrl("data:image/png;base64,AAAA") << true << true;
        QTest::newRow("web domain over https") << QUrl("https://zephrin.app/a.png") << true << true;
        QTest::newRow("subdomain over https") << QUrl("https://cdn.zephrin.app/a.png") << true << true;
        QTest::newRow("deep subdomain") << QUrl("https://a.b.zephrin.app/a.png") << true << true;
        QTest::newRow("web domain over http") << QUrl("http://zephrin.app/a.png") << false << false;
        // A bare "ends with zephrin.app" test would accept this host. A subdomain has to be
        // separated from the domain by a dot, as in cdn.zephrin.app.
        QTest::newRow("look-alike domain") << QUrl("https://evilzephrin.app/a.png") << false << false;
        QTest::newRow("domain as a prefix") << QUrl("https://zephrin.app.evil.com/a.png") << false << false;
        QTest::newRow("another site") << QUrl("https://example.com/a.png") << false << false;
        QTest::newRow("local file") << QUrl("file:///etc/passwd") << false << false;
        // The loopback rows carry a port and use http as well as https, so in development neither
        // the port nor the missing TLS may block them. The private address two rows down stays
        // refused in both modes.
        QTest::newRow("loopback http") << QUrl("http://127.0.0.1:5080/a.png") << false << true;
        QTest::newRow("localhost https") << QUrl("https://localhost:8443/a.png") << false << true;
        QTest::newRow("other private address") << QUrl("http://192.168.1.2/a.png") << false << false;
        QTest::newRow("ftp") << QUrl("ftp://zephrin.app/a.png") << false << false;
    }

    void contentPolicy() {
        QFETCH(QUrl, url);
        QFETCH(bool, release);
        QFETCH(bool, development);
        // The same URL is judged by two policies that differ only in the second constructor
        // argument, which is the development switch.
        QCOMPARE(ContentPolicy("zephrin.app", false).allows(url), release);
        QCOMPARE(ContentPolicy("zephrin.app", true).allows(url), development);
    }

    void swallowedShortcuts_data() {
        // Modifiers and keys travel through the table as int, and the test slot turns them back
        // into Qt enums before it builds the QKeyCombination.
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("swallowed");
        QTest::newRow("reload") << int(Qt::ControlModifier) << int(Qt::Key_R) << true;
        QTest::newRow("F5") << int(Qt::NoModifier) << int(Qt::Key_F5) << true;
        QTest::newRow("F12") << int(Qt::NoModifier) << int(Qt::Key_F12) << true;
        // On macOS Qt reports the Command key as ControlModifier, so this row stands for
        // Command+Option+I.
        QTest::newRow("inspector, macOS")
            << int(Qt::ControlModifier | Qt::AltModifier) << int(Qt::Key_I) << true;
        QTest::newRow("inspector") << int(Qt::ControlModifier | Qt::ShiftModifier) << int(Qt::Key_I) << true;
        QTest::newRow("console") << int(Qt::ControlModifier | Qt::ShiftModifier) << int(Qt::Key_J) << true;
        QTest::newRow("view source") << int(Qt::ControlModifier) << int(Qt::Key_U) << true;
        QTest::newRow("plain r types") << int(Qt::NoModifier) << int(Qt::Key_R) << false;
        QTest::newRow("shift r types") << int(Qt::ShiftModifier) << int(Qt::Key_R) << false;
        QTest::newRow("copy still works") << int(Qt::ControlModifier) << int(Qt::Key_C) << false;
        QTest::newRow("quick switcher still works") << int(Qt::ControlModifier) << int(Qt::Key_K) << false;
        // Modifiers are compared as a whole set. Ctrl+R is swallowed, but the added Shift makes a
        // different combination that must reach the page.
        QTest::newRow("ctrl+shift+r is not reload")
            << int(Qt::ControlModifier | Qt::ShiftModifier) << int(Qt::Key_R) << false;
    }

    void swallowedShortcuts() {
        QFETCH(int, modifiers);
        QFETCH(int, key);
        QFETCH(bool, swallowed);
        QCOMPARE(InputGuard::isSwallowed(QKeyCombination(Qt::KeyboardModifiers(modifiers), Qt::Key(key))),
                 swallowed);
    }

    void dragThreshold_data() {
        // The press is at (100, 50) in each row, so the column holds the pointer's end position,
        // not the distance moved.
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<bool>("drags");
        QTest::newRow("3 px right") << QPointF(103, 50) << false;
        QTest::newRow("4 px right") << QPointF(104, 50) << true;
        QTest::newRow("4 px up") << QPointF(100, 46) << true;
        // The distance is measured per axis. In a straight line this move is about 4.24 px long,
        // more than the 4 px that start a drag, yet neither axis gets past 3.
        QTest::newRow("3 px diagonal") << QPointF(103, 53) << false;
        // Fractions are not rounded up: 100 - 96.1 = 3.9 stays below the threshold.
        QTest::newRow("3.9 px left") << QPointF(96.1, 50) << false;
        QTest::newRow("no move") << QPointF(100, 50) << false;
    }

    void dragThreshold() {
        QFETCH(QPointF, to);
        QFETCH(bool, drags);
        TitleBarDrag drag;
        drag.press(100, 50);
        QCOMPARE(drag.move(to.x(), to.y()), drags);
    }

    // A window at (100, 100), 1000 x 700, minimum 900 x 600, resized by hand.
    void manualResize_data() {
        QTest::addColumn<int>("edges");
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<QRect>("geometry");
        const QRect start(100, 100, 1000, 700);
        // The delta's y of 30 has no effect, because only the dragged edge may move: the width
        // grows to 1050 and the height stays 700.
        QTest::newRow("right edge out") << int(Qt::RightEdge) << QPoint(50, 30) << QRect(100, 100, 1050, 700);
        QTest::newRow("bottom edge out") << int(Qt::BottomEdge) << QPoint(30, 40) << QRect(100, 100, 1000, 740);
        QTest::newRow("left edge out") << int(Qt::LeftEdge) << QPoint(-20, 0) << QRect(80, 100, 1020, 700);
        QTest::newRow("top edge out") << int(Qt::TopEdge) << QPoint(0, -10) << QRect(100, 90, 1000, 710);
        QTest::newRow("bottom-right corner") << int(Qt::RightEdge | Qt::BottomEdge) << QPoint(10, 20)
                                             << QRect(100, 100, 1010, 720);
        QTest::newRow("top-left corner") << int(Qt::LeftEdge | Qt::TopEdge) << QPoint(-10, -20)
                                         << QRect(90, 80, 1010, 720);
        // The width would be 1000 - 500 = 500 and is held at the minimum of 900. The left edge is
        // not being dragged, so x stays 100.
        QTest::newRow("right edge past the minimum") << int(Qt::RightEdge) << QPoint(-500, 0)
                                                     << QRect(100, 100, 900, 700);
        // The right edge lies at 100 + 1000 = 1100 and must stay there. With the width held at
        // 900, x stops at 1100 - 900 = 200 instead of following the pointer to 600.
        QTest::newRow("left edge past the minimum keeps the right edge")
            << int(Qt::LeftEdge) << QPoint(500, 0) << QRect(200, 100, 900, 700);
        // The same rule for the height: the bottom edge stays at 100 + 700 = 800, so y stops at
        // 800 - 600 = 200.
        QTest::newRow("top edge past the minimum keeps the bottom edge")
            << int(Qt::TopEdge) << QPoint(0, 400) << QRect(100, 200, 1000, 600);
        QTest::newRow("no edge") << 0 << QPoint(40, 40) << start;
    }

    void manualResize() {
        QFETCH(int, edges);
        QFETCH(QPoint, delta);
        QFETCH(QRect, geometry);
        QCOMPARE(WindowResize::resized(QRect(100, 100, 1000, 700), Qt::Edges(edges), delta, QSize(900, 600)),
                 geometry);
    }

    // Walks one TitleBarDrag through its states: a move counts only after a press, the first long
    // enough move uses that press up, and cancel() discards a press that has not become a drag.
    void dragStartsOnceAndNotAfterCancel() {
        TitleBarDrag drag;
        QVERIFY(!drag.move(200, 200)); // no press, no drag
        drag.press(0, 0);
        QVERIFY(drag.move(10, 0));
        QVERIFY(!drag.move(20, 0)); // one drag per press
        drag.press(0, 0);
        drag.cancel(); // released or left the area
        QVERIFY(!drag.move(10, 0));
    }
};

QTEST_GUILESS_MAIN(TestShellRules)
#include "tst_shell_rules.moc"
