// Scrolling a 10,000-message timeline from top to bottom offscreen: the time to build and draw
// each frame (p50, p95, max), the live delegates at the end, and the resident memory with the
// first page shown versus after scrolling through everything and back.
#include "bench_messages.h"
#include "process_memory.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstdio>

// A statically linked QML plugin is registered only if something refers to it. Without these two
// lines the linker could drop the plugins, and the `import Zephrin.Messaging` below would fail
// when the component is created.
Q_IMPORT_QML_PLUGIN(Zephrin_UiPlugin)
Q_IMPORT_QML_PLUGIN(Zephrin_MessagingPlugin)

using namespace zephrin;
using namespace zephrin::bench;

namespace {

constexpr int kListed = 10'000;
constexpr qreal kStepPx = 120; // one wheel notch and a bit

// Walks the visual tree depth first and adds up the matches. isVisible() is the effective
// visibility flag, not a test against the window's bounds, so rows built ahead in the cache buffer
// can count too.
int countRows(QQuickItem* item) {
    int rows = item->objectName() == u"messageRow" && item->isVisible() ? 1 : 0;
    for (QQuickItem* child : item->childItems())
        rows += countRows(child);
    return rows;
}

// Takes its own copy, so sorting leaves the caller's samples in frame order. The index is p times
// the count, cut to a whole number and capped at the last one: of 100 samples, 0.5 reads index 50,
// and 1.0 gives 100, capped to 99, the maximum. There must be at least one sample, or size() - 1
// wraps round.
double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

} // namespace

int main(int argc, char** argv) {
    // Both variables have to be set before QGuiApplication, whose constructor loads the platform
    // plugin. A platform already chosen in the environment is kept; the software backend is
    // forced.
    qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Timeline timeline;
    QQmlEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    // The context properties must exist before create() evaluates the bindings that use them. The
    // timeline is declared ahead of the engine, so it is destroyed after it and the QML never
    // outlives its data.
    engine.rootContext()->setContextProperty(u"i18n"_s, &timeline.i18n);
    engine.rootContext()->setContextProperty(u"timelineModel"_s, &timeline.model);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Zephrin.Messaging
        ListView {
            width: 900; height: 700
            model: timelineModel
            reuseItems: true
            cacheBuffer: 800
            delegate: MessageRow { width: ListView.view.width }
        })",
                      QUrl());
    auto* list = qobject_cast<QQuickItem*>(component.create());
    if (!list) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    QQuickWindow window;
    window.resize(900, 700);
    list->setParentItem(window.contentItem());
    window.show();

    const MessagePage first =
        MessagePage::fromJson(QJsonDocument::fromJson(pageBytes(kListed - 50, 50)).object());
    timeline.lists.setMessages(kChannel, first.messages, true, first.oldestId);
    // Rendering once builds the first page's delegates, so the baseline reading on the next line
    // includes them.
    window.grabWindow();
    const long firstPageKib = residentKib();

    const MessagePage all =
        MessagePage::fromJson(QJsonDocument::fromJson(pageBytes(0, kListed - 50)).object());
    timeline.lists.prependMessages(kChannel, all.messages, false, {});
    // Jumps to the oldest message so that the timed loop crosses the whole list. The grab that
    // follows builds the rows there outside the timings.
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    window.grabWindow();

    std::vector<double> frameMs;
    QElapsedTimer clock;
    const auto atEnd = [list] { return list->property("atYEnd").toBool(); };
    while (!atEnd()) {
        clock.start();
        list->setProperty("contentY", list->property("contentY").toReal() + kStepPx);
        window.grabWindow(); // polish, sync and a full software render
        frameMs.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    // The way back is not timed and moves 960 px a step, an eighth of the frames. It stops at
    // originY, not 0, because a ListView's content origin can move as rows are added or their
    // heights become known.
    while (list->property("contentY").toReal() > list->property("originY").toReal()) {
        list->setProperty("contentY", list->property("contentY").toReal() - kStepPx * 8);
        window.grabWindow();
    }
    const long afterKib = residentKib();
    std::printf("frames: %zu, p50 %.2f ms, p95 %.2f ms, max %.2f ms\n", frameMs.size(),
                percentile(frameMs, 0.5), percentile(frameMs, 0.95), percentile(frameMs, 1.0));
    // The view is back at the top by now, so this counts the delegates alive there.
    std::printf("live delegates at the end: %d (window of 700 px)\n", countRows(list));
    // Each figure is cut to whole MiB separately, so they may not add up: 102,300 and 103,500 KiB
    // print as 99 and 101, with a growth of 1.
    std::printf("resident: first page %ld MiB, after scrolling all %d and back %ld MiB (+%ld MiB)\n",
                firstPageKib / 1024, kListed, afterKib / 1024, (afterKib - firstPageKib) / 1024);
    return 0;
}
