// Sign-in to main page: signs the demo user in through the real sign-in form against a local
// service with the demo data and reports, in milliseconds after the sign-in answer, the first
// frame that shows the main page's workspace and the first frame with the first server's
// channels and members; then the resident memory with that data loaded.
// Then a signed-in restart, in a fresh process (this program again, with --restarted): from the
// start of that process to the first frame with #general's newest 50 messages drawn, and the
// resident memory after scrolling through all of #general's history and back.
#include "hub/connection_store.h"
#include "hub/realtime_hub.h"
#include "local_service_process.h"
#include "messaging/messaging.h"
#include "process_memory.h"
#include "session/app.h"
#include "session/session.h"
#include "shell_host.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <functional>

using namespace zephrin;
using bench::residentKib;

namespace {

// Runs the event loop until `done` holds or the time is up. QTest::qWaitFor sleeps 10 ms between
// its passes over the events, which would add up to 10 ms to every network step measured here.
bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return done();
}

// Frames as the render loop finishes them: the time each swapped frame was synchronised with
// the scene, so a frame counts only if it was built after a change.
class FrameClock {
public:
    FrameClock(QQuickWindow* window, const QElapsedTimer& clock)
        : m_clock(clock) {
        QObject::connect(
            window, &QQuickWindow::beforeSynchronizing, window, [this] { m_syncNs = m_clock.nsecsElapsed(); },
            Qt::DirectConnection);
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [this] {
                m_swappedSyncNs = m_syncNs.load();
                m_swapNs = m_clock.nsecsElapsed();
            },
            Qt::DirectConnection);
    }

    // Waits for the first frame synchronised after `sinceNs`; returns its swap time.
    qint64 frameAfter(qint64 sinceNs) {
        waitUntil([&] { return m_swappedSyncNs.load() > sinceNs; }, 30000);
        return m_swapNs.load();
    }

private:
    const QElapsedTimer& m_clock;
    std::atomic<qint64> m_syncNs{0};
    std::atomic<qint64> m_swappedSyncNs{0};
    std::atomic<qint64> m_swapNs{0};
};

QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

int fail(const char* what) {
    std::fprintf(stderr, "main_page_bench: %s\n", what);
    return 1;
}

ShellHost::Options hostOptions(const QString& dataDir, const QUrl& origin) {
    ShellHost::Options options;
    options.arguments = {QStringLiteral("zephrin")};
    options.dataDir = dataDir;
    options.developmentTokenFile = true;
    options.withTray = false;
    options.endpoints = Endpoints{origin, origin};
    return options;
}

// The restarted application, already signed in: opens #general as soon as the server is known
// and times its first frame with the newest page drawn.
int runRestarted(const QString& dataDir, const QUrl& origin, const QElapsedTimer& sinceStart) {
    ShellHost host(hostOptions(dataDir, origin));
    if (host.build())
        return fail("the application could not be built");
    QQuickWindow* window = host.mainWindow().window();
    FrameClock frames(window, sinceStart);
    Session* session = nullptr;
    if (!waitUntil([&] { return (session = host.app().session()) != nullptr; }, 30000))
        return fail("no session");
    CommunityStore* community = session->community()->store();
    QString general;
    const auto findGeneral = [&] {
        for (const ChannelRecord& channel : community->channels(community->activeServerId())) {
            if (channel.name == u"general")
                general = channel.id;
        }
        return !general.isEmpty();
    };
    if (!waitUntil(findGeneral, 30000))
        return fail("no #general");
    community->setActiveChannel(general);
    QQuickItem* list = nullptr;
    const auto drawn = [&] {
        list = findItem(window->contentItem(), QStringLiteral("messageList"));
        return list && list->property("count").toInt() >= 50 &&
               findItem(list, QStringLiteral("messageRow")) != nullptr;
    };
    if (!waitUntil(drawn, 30000))
        return fail("#general was not drawn");
    const qint64 firstPageFrame = frames.frameAfter(sinceStart.nsecsElapsed());
    std::printf("restart to #general frame: %.1f ms\n", firstPageFrame / 1e6);
    waitUntil([] { return false; }, 1000);
    std::printf("resident with #general open: %ld KiB\n", residentKib());

    // Through the whole history to its first message, then back to the newest.
    ChannelMessageStore* store = session->messaging()->channelMessages();
    while (store->hasMore(general)) {
        const int before = list->property("count").toInt();
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        if (!waitUntil([&] { return list->property("count").toInt() > before || !store->hasMore(general); },
                       30000))
            return fail("an older page did not arrive");
    }
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    waitUntil([] { return false; }, 1000);
    std::printf("messages listed: %d\n", list->property("count").toInt());
    std::printf("resident after scrolling #general and back: %ld KiB\n", residentKib());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() == 4 && arguments[1] == u"--restarted")
        return runRestarted(arguments[2], QUrl(arguments[3]), sinceStart);
    LocalServiceProcess service({QStringLiteral("--seed"), QStringLiteral("demo")});
    if (!service.start())
        return fail("the local service did not start");
    QTemporaryDir dataDir;
    auto host = std::make_unique<ShellHost>(hostOptions(dataDir.path(), service.baseUrl()));
    if (host->build())
        return fail("the application could not be built");
    QQuickWindow* window = host->mainWindow().window();
    if (!QTest::qWaitForWindowExposed(window))
        return fail("the window was not shown");

    QElapsedTimer clock;
    clock.start();
    FrameClock frames(window, clock);
    QQuickItem* page = nullptr;
    if (!waitUntil([&] { return (page = findItem(window->contentItem(), "signInPage")); }, 30000))
        return fail("no sign-in page");
    QObject* form = page->property("form").value<QObject*>();
    form->setProperty("identifier", QStringLiteral("demo"));
    form->setProperty("password", QStringLiteral("demo-password"));
    QMetaObject::invokeMethod(form, "submit");

    Session* session = host->app().session();
    // The hub's first connection inside the application: from its start to "connected", and to
    // the end of its start-up (latency, presence, groups).
    qint64 hubConnecting = 0;
    qint64 hubConnected = 0;
    qint64 hubSynced = 0;
    QObject::connect(session->connection(), &ConnectionStore::statusChanged, [&] {
        const ConnectionStatus status = session->connection()->status();
        if (status == ConnectionStatus::Connecting && !hubConnecting)
            hubConnecting = clock.nsecsElapsed();
        if (status == ConnectionStatus::Connected && !hubConnected)
            hubConnected = clock.nsecsElapsed();
    });
    QObject::connect(session->hub(), &RealtimeHub::groupsSynced, [&] {
        if (!hubSynced)
            hubSynced = clock.nsecsElapsed();
    });
    if (!waitUntil([&] { return session->account()->auth()->isAuthenticated(); }, 30000))
        return fail("sign-in failed");
    const qint64 signedIn = clock.nsecsElapsed();

    if (!waitUntil(
            [&] {
                return findItem(window->contentItem(), "mainPage") &&
                       !session->community()->loader()->mainPageStarting();
            },
            30000))
        return fail("the main page did not start");
    const qint64 workspaceFrame = frames.frameAfter(clock.nsecsElapsed());

    const bool hasServers = session->community()->store()->serverCount() > 0;
    if (hasServers && !waitUntil(
                          [&] {
                              return session->community()->channelList()->count() > 0 &&
                                     session->community()->memberList()->count() > 0;
                          },
                          30000))
        return fail("the first server did not load");
    const qint64 dataFrame = frames.frameAfter(clock.nsecsElapsed());
    // Let late work (member lists of other servers, images) settle before reading memory.
    waitUntil([] { return false; }, 1000);

    std::printf("servers %d\n", session->community()->store()->serverCount());
    std::printf("sign-in to workspace frame: %.1f ms\n", (workspaceFrame - signedIn) / 1e6);
    std::printf("sign-in to first server frame: %.1f ms\n", (dataFrame - signedIn) / 1e6);
    std::printf("resident with the demo data: %ld KiB\n", residentKib());
    std::printf("hub start to connected: %.1f ms\n", (hubConnected - hubConnecting) / 1e6);
    std::printf("hub start to started (latency, presence, groups): %.1f ms\n",
                (hubSynced - hubConnecting) / 1e6);
    std::fflush(stdout);

    // The signed-in restart, in a process of its own so its memory is its own.
    host.reset();
    QProcess restarted;
    restarted.setProcessChannelMode(QProcess::ForwardedChannels);
    restarted.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--restarted"), dataDir.path(), service.baseUrl().toString()});
    if (!restarted.waitForFinished(300000) || restarted.exitCode() != 0)
        return fail("the restart failed");
    return 0;
}
