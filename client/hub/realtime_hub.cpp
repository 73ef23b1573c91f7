/*
 * Keeps one hub connection in step with the groups that are wished for. Join and leave calls
 * change the desired fields of m_runtime, and syncOnce() sends the calls that bring the joined
 * fields in line with them. A start passes through startSignalR(), runStart(), openConnection()
 * and afterOpen(), which measures latency, announces presence and syncs; a reconnect takes
 * onReconnected() instead. An await may let a stop or restart swap the connection, so coroutines
 * that hold one compare it with m_runtime.connection before going on. Overlapping starts share
 * m_runtime.startPromise, and overlapping syncs share m_sync.
 */
#include "hub/realtime_hub.h"

#include "core/completion_signal.h"
#include "core/logging.h"
#include "hub/connection_store.h"
#include "hub/typing_timers.h"
#include "net/authorized_fetch.h"
#include "net/endpoints.h"
#include "net/token_store.h"
#include "state/local_storage.h"
#include "state/storage_keys.h"

#include <QCoroSignal>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace zephrin {

namespace {
// Seconds a token must still be valid. A restart checks with the lower value first, but the
// startSignalR() it ends in asks again with the higher one.
constexpr double kStartTokenValiditySeconds = 60;
constexpr double kRestartTokenValiditySeconds = 30;

const QStringList& presenceValues() {
    static const QStringList values{QStringLiteral("online"), QStringLiteral("idle"), QStringLiteral("dnd"),
                                    QStringLiteral("offline")};
    return values;
}
} // namespace

RealtimeHub::RealtimeHub(Services services, RealtimeHubOptions options, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_options(std::move(options))
    , m_typingTimers(new TypingTimers(
          m_options.typingLifetime,
          [this](const QString& scope, const QString& userId) {
              // Runs when a typing entry's lifetime is over and removes what the handlers from
              // attachTypingHandlers() stored.
              m_services.store.clearTyping(scope, userId);
          },
          this)) {
    // Single-shot, so the period counts from the end of a measurement and pings from the timer do
    // not pile up. With the default 20000 ms, a ping answered after 300 ms puts the next one about
    // 20.3 s after the first.
    m_latencyTimer.setSingleShot(true);
    m_latencyTimer.setInterval(m_options.latencyPeriod);
    connect(&m_latencyTimer, &QTimer::timeout, this, [this] { latencyTick(); });
}

// The timer's lambda drops the returned task, and the coroutine keeps running without an owner.
// That is why the hub's existence is checked before the timer is set again.
QCoro::Task<> RealtimeHub::latencyTick() {
    QPointer self(this);
    co_await measureHubLatency();
    if (self && isConnected())
        scheduleLatency();
}

RealtimeHub::~RealtimeHub() {
    // The connection is a child of this object, so QObject's destructor deletes it after the
    // members here are gone. Its signals are cut off first, so that no handler runs against those
    // members.
    if (m_runtime.connection)
        m_runtime.connection->disconnect(this);
}

bool RealtimeHub::isConnected() const {
    return m_runtime.connection && m_runtime.connection->state() == HubConnection::State::Connected;
}

QString RealtimeHub::storedPresence() const {
    const QString stored =
        m_services.localStorage.getItem(storage_keys::presencePreference).value_or(QString());
    // A missing preference or a value outside the list counts as "online", so no unknown status
    // reaches the service or the UI.
    return presenceValues().contains(stored) ? stored : QStringLiteral("online");
}

HubConnection* RealtimeHub::createConnection() {
    HubConnectionOptions options = m_options.connection;
    options.hubUrl = m_services.endpoints.hubUrl();
    // The factory captures the token store and not the hub, so a request still waiting for its
    // token does not depend on this object.
    TokenStore& tokens = m_services.tokens;
    // Every negotiation and reconnect gets a token with at least a minute to live.
    options.accessTokenFactory = [&tokens]() -> QCoro::Task<QString> {
        const auto token =
            co_await tokens.getValidAccessToken({.minValiditySeconds = kStartTokenValiditySeconds});
        // No token becomes an empty string, for which the long polling transport and negotiate()
        // leave out the Authorization header.
        co_return token.value_or(QString());
    };
    auto* connection = new HubConnection(std::move(options), m_services.http, this);
    // Handlers are attached before the caller starts the connection, so early events and state
    // changes find them in place.
    attachLifecycleHandlers(connection);
    attachTypingHandlers(*connection);
    m_events.attachTo(*connection);
    return connection;
}

void RealtimeHub::attachLifecycleHandlers(HubConnection* connection) {
    ConnectionStore& store = m_services.store;
    connect(connection, &HubConnection::reconnecting, this, [this, &store, connection] {
        // A connection that has been replaced must not change the status shown for its successor.
        // The two handlers below check the same.
        if (connection != m_runtime.connection)
            return;
        m_latencyTimer.stop();
        store.setStatus(ConnectionStatus::Connecting);
        store.setLatency(std::nullopt);
        emit ownPresenceShown(storedPresence());
    });
    connect(connection, &HubConnection::reconnected, this, [this, connection] {
        if (connection == m_runtime.connection)
            onReconnected(connection);
    });
    connect(connection, &HubConnection::closed, this, [this, &store, connection] {
        if (connection != m_runtime.connection)
            return;
        // Only the joined fields are forgotten. The desired ones stay, so the next start joins the
        // same groups, and the closed connection stays in m_runtime, where applyWish() sees it as
        // Disconnected and starts anew.
        m_runtime.forgetJoined();
        m_latencyTimer.stop();
        store.setStatus(ConnectionStatus::Disconnected);
        store.setLatency(std::nullopt);
        emit ownPresenceShown(QStringLiteral("offline"));
    });
}

void RealtimeHub::attachTypingHandlers(HubConnection& connection) {
    // Builds one handler per event; the two events differ just in the payload field that names the
    // scope. Missing arguments or fields read as empty strings, and the event is then ignored.
    const auto typingHandler = [this](const QString& scopeField) {
        return [this, scopeField](const QJsonArray& arguments) {
            const QJsonObject payload = arguments.isEmpty() ? QJsonObject() : arguments.first().toObject();
            const QString scope = payload.value(scopeField).toString();
            const QString userId = payload.value("userId").toString();
            if (scope.isEmpty() || userId.isEmpty())
                return;
            m_services.store.setTyping(scope, {scope, userId, payload.value("username").toString(),
                                               payload.value("displayName").toString()});
            // Neither handler here reacts to an end of typing, so the entry relies on this timer
            // to be cleared, by default with a lifetime of 3000 ms.
            m_typingTimers->restart(scope, userId);
        };
    };
    connection.on(QStringLiteral("TypingStarted"), typingHandler(QStringLiteral("channelId")));
    connection.on(QStringLiteral("ConversationTypingStarted"),
                  typingHandler(QStringLiteral("conversationId")));
}

QCoro::Task<> RealtimeHub::onReconnected(QPointer<HubConnection> connection) {
    QPointer self(this);
    ConnectionStore& store = m_services.store;
    // The service dropped the groups with the old connection.
    m_runtime.forgetJoined();
    store.setStatus(ConnectionStatus::Connected);
    co_await announcePresence();
    if (!self || connection != m_runtime.connection)
        co_return;
    const std::optional<HubError> error = co_await syncHubGroups();
    if (!self || connection != m_runtime.connection)
        co_return;
    if (error) {
        qCWarning(lcHub) << "group sync after the reconnect failed:" << error->message;
        // The sync can also fail because the connection dropped again. Error is shown just while
        // it is still up; otherwise the status set by the reconnecting or closed handler stands.
        if (connection && connection->state() == HubConnection::State::Connected)
            store.setStatus(ConnectionStatus::Error);
        store.setLatency(std::nullopt);
        co_return;
    }
    emit groupsSynced();
    co_await measureHubLatency();
    if (self && connection == m_runtime.connection && isConnected())
        scheduleLatency();
}

QCoro::Task<> RealtimeHub::startSignalR() {
    QPointer self(this);
    if (m_stopsRunning > 0)
        co_return; // a start asked for by what is being stopped
    // Callers that come while a start runs share it, even before it has its token.
    if (const std::shared_ptr<CompletionSignal> running = m_runtime.startPromise) {
        // The local shared_ptr keeps the signal alive during the wait, even if a stop or restart
        // resets startPromise meanwhile.
        if (!running->isDone())
            co_await qCoro(running.get(), &CompletionSignal::completed);
        co_return;
    }
    const auto token =
        co_await m_services.tokens.getValidAccessToken({.minValiditySeconds = kStartTokenValiditySeconds});
    if (!self)
        co_return;
    if (!token) {
        m_services.store.setStatus(ConnectionStatus::Disconnected);
        m_services.store.setLatency(std::nullopt);
        co_return;
    }
    // Starting a hub that is already connected opens nothing new; it just brings the groups up to
    // date.
    if (isConnected()) {
        co_await syncHubGroups();
        co_return;
    }
    // Looks a second time because several callers can wait for the token together. The first to
    // resume sets startPromise below, and the others find it here and wait instead of opening a
    // second connection.
    if (const std::shared_ptr<CompletionSignal> running = m_runtime.startPromise) {
        if (!running->isDone())
            co_await qCoro(running.get(), &CompletionSignal::completed);
        co_return;
    }
    auto flight = std::make_shared<CompletionSignal>();
    m_runtime.startPromise = flight;
    co_await runStart();
    // Completed even if the hub is gone, so that waiting callers are released; flight is shared
    // and does not depend on this object.
    flight->complete();
    // A stop or restart may have cleared the promise and a newer start set its own. Only the own
    // one is cleared, or later callers would no longer share the newer start.
    if (self && m_runtime.startPromise == flight)
        m_runtime.startPromise.reset();
}

QCoro::Task<> RealtimeHub::runStart() {
    QPointer self(this);
    ConnectionStore& store = m_services.store;
    // Passing true keeps the wishes, which the sync at the end of the start needs to join the
    // groups.
    co_await teardownHubConnection(true);
    if (!self)
        co_return;
    QPointer<HubConnection> connection = createConnection();
    m_runtime.connection = connection;
    store.setStatus(ConnectionStatus::Connecting);

    std::optional<HubError> error = co_await openConnection(connection);
    if (!self || connection != m_runtime.connection)
        co_return; // torn down while starting
    if (!error) {
        emit groupsSynced();
        co_return;
    }

    // The error can come from the group sync as well as from opening, so Error may be shown while
    // the connection itself is up. Only an unauthorized error goes on to the refresh below.
    if (!error->isUnauthorized()) {
        qCWarning(lcHub) << "the hub connection could not start:" << error->message;
        store.setStatus(ConnectionStatus::Error);
        store.setLatency(std::nullopt);
        co_return;
    }

    qCInfo(lcHub) << "the hub refused the token; refreshing the session once";
    const auto session = co_await m_services.tokens.refreshSession();
    if (!self || connection != m_runtime.connection)
        co_return;
    if (!session) {
        store.setStatus(ConnectionStatus::Disconnected);
        store.setLatency(std::nullopt);
        co_return;
    }
    // An unauthorized error from the sync leaves the connection open, and it has to be stopped
    // before it can be started again.
    if (connection->state() != HubConnection::State::Disconnected)
        co_await connection->stop();
    if (!self || connection != m_runtime.connection)
        co_return;
    error = co_await openConnection(connection);
    if (!self || connection != m_runtime.connection)
        co_return;
    if (!error) {
        emit groupsSynced();
        co_return;
    }
    qCWarning(lcHub) << "the hub connection could not start after the refresh:" << error->message;
    // A second refusal is not followed by another refresh: it shows as Disconnected, while other
    // failures show as Error.
    store.setStatus(error->isUnauthorized() ? ConnectionStatus::Disconnected : ConnectionStatus::Error);
    store.setLatency(std::nullopt);
}

// Opens the connection, then measures, announces and syncs as every successful start does.
QCoro::Task<std::optional<HubError>> RealtimeHub::openConnection(QPointer<HubConnection> connection) {
    QPointer self(this);
    const std::optional<HubError> error = co_await connection->start();
    // This error is not shown to the user: runStart() makes the same comparison and returns before
    // it looks at the error.
    if (!self || connection != m_runtime.connection)
        co_return HubError{HubError::Kind::Closed, QStringLiteral("replaced")};
    if (error)
        co_return error;
    co_return co_await afterOpen(connection);
}

QCoro::Task<std::optional<HubError>> RealtimeHub::afterOpen(QPointer<HubConnection> connection) {
    QPointer self(this);
    m_services.store.setStatus(ConnectionStatus::Connected);
    co_await measureHubLatency();
    if (!self || connection != m_runtime.connection)
        co_return HubError{HubError::Kind::Closed, QStringLiteral("replaced")};
    // The connection may have dropped during the ping without being replaced; then the timer stays
    // off until onReconnected() or a new start sets it.
    if (isConnected())
        scheduleLatency();
    co_await announcePresence();
    if (!self || connection != m_runtime.connection)
        co_return HubError{HubError::Kind::Closed, QStringLiteral("replaced")};
    co_return co_await syncHubGroups();
}

QCoro::Task<> RealtimeHub::teardownHubConnection(bool keepDesired) {
    m_runtime.forgetJoined();
    m_latencyTimer.stop();
    m_services.store.setLatency(std::nullopt);
    if (!keepDesired)
        m_runtime.forgetDesired();
    QPointer<HubConnection> old = m_runtime.connection;
    // Cleared before the await below, so coroutines that resume while the old connection is
    // stopping see that it is no longer the current one.
    m_runtime.connection = nullptr;
    if (!old)
        co_return;
    // Dropped before stopping, so nothing of the old connection reaches the runtime again.
    old->disconnect(this);
    if (old->state() != HubConnection::State::Disconnected)
        co_await old->stop();
    // The connection may have been deleted while it stopped. deleteLater() waits for the event
    // loop, so calls still on its stack can return first.
    if (old)
        old->deleteLater();
}

QCoro::Task<> RealtimeHub::measureHubLatency() {
    QPointer self(this);
    QPointer<HubConnection> connection = m_runtime.connection;
    if (!isConnected()) {
        m_services.store.setLatency(std::nullopt);
        co_return;
    }
    QElapsedTimer clock;
    clock.start();
    const auto answer = co_await connection->invoke(QStringLiteral("Ping"));
    // An answer for a replaced connection is dropped without clearing the latency, which now
    // belongs to the new one.
    if (!self || connection != m_runtime.connection)
        co_return;
    if (!answer.ok()) {
        m_services.store.setLatency(std::nullopt);
        co_return;
    }
    // Rounds nanoseconds to the nearest millisecond: 12600000 ns is 12.6 ms and is stored as 13.
    m_services.store.setLatency(qMax(0, int(std::lround(clock.nsecsElapsed() / 1e6))));
}

void RealtimeHub::scheduleLatency() {
    m_latencyTimer.start();
}

QCoro::Task<> RealtimeHub::announcePresence() {
    QPointer self(this);
    // Read once before the request, so the status sent and the one shown agree even if the
    // preference changes in between.
    const QString presence = storedPresence();
    HttpRequest request{"PATCH",
                        m_services.endpoints.api(QStringLiteral("/users/me")),
                        {},
                        QJsonDocument(QJsonObject{{"status", presence}}).toJson(QJsonDocument::Compact)};
    request.setHeader("Content-Type", "application/json");
    // A failed announcement changes nothing here.
    co_await authorizedFetch(m_services.tokens, m_services.http, std::move(request));
    if (self)
        emit ownPresenceShown(presence);
}

QCoro::Task<std::optional<HubError>> RealtimeHub::syncHubGroups() {
    QPointer self(this);
    // Without a connection this counts as success. The wishes stay in the desired fields, and
    // afterOpen() or onReconnected() syncs them once the connection is up.
    if (!isConnected())
        co_return std::nullopt;
    // One sync at a time per connection, so no group is joined twice; a sync asked for while
    // one runs makes it go round once more and shares its outcome.
    if (m_sync && m_sync->connection == m_runtime.connection) {
        const std::shared_ptr<SyncFlight> running = m_sync;
        running->again = true;
        if (!running->done.isDone())
            co_await qCoro(&running->done, &CompletionSignal::completed);
        co_return running->result;
    }
    auto flight = std::make_shared<SyncFlight>();
    flight->connection = m_runtime.connection;
    m_sync = flight;
    // Example: channel "b" is wished for while JoinChannel("a") is still waiting. That sets again,
    // so a second round leaves "a" and joins "b" before either caller gets its result. An error
    // ends the loop even if another round was asked for.
    do {
        flight->again = false;
        flight->result = co_await syncOnce();
    } while (self && !flight->result && flight->again && isConnected() &&
             flight->connection == m_runtime.connection);
    // Cleared before done completes, so a caller that resumes and syncs again starts a new flight
    // instead of joining the finished one.
    if (self && m_sync == flight)
        m_sync.reset();
    flight->done.complete();
    co_return flight->result;
}

QCoro::Task<std::optional<HubError>> RealtimeHub::syncOnce() {
    QPointer self(this);
    QPointer<HubConnection> connection = m_runtime.connection;
    if (!isConnected())
        co_return std::nullopt;
    // The reference is valid only while the hub lives. invokeGroupMethod() returns a Closed error
    // once the hub is gone or the connection replaced, and each branch below returns on it before
    // using state again.
    HubRuntime& state = m_runtime;

    // Each step re-reads the sets, so wishes made during the sync are honoured by it or the next.
    const auto call = [this, connection](QString method, QString id) {
        return invokeGroupMethod(connection, method, id);
    };

    // Leaves come before joins. The optionals differ also when nothing is desired, so a joined "a"
    // is left both for a wished "b" and for no wish at all.
    if (state.joinedChannelId && state.joinedChannelId != state.desiredChannelId) {
        const QString id = *state.joinedChannelId;
        if (auto error = co_await call(QStringLiteral("LeaveChannel"), id))
            co_return error;
        // Forgotten only after the hub confirmed the leave; after an error the group still counts
        // as joined and a later sync tries again.
        state.joinedChannelId.reset();
    }
    if (state.joinedConversationId && state.joinedConversationId != state.desiredConversationId) {
        const QString id = *state.joinedConversationId;
        if (auto error = co_await call(QStringLiteral("LeaveConversation"), id))
            co_return error;
        state.joinedConversationId.reset();
    }
    // Loops over a copy, since the list shrinks inside the loop. With "a" and "b" joined and "b"
    // and "c" desired, "a" is left here and "c" is joined further down.
    for (const QString& id : QStringList(state.joinedServerIds)) {
        if (state.desiredServerIds.contains(id))
            continue;
        if (auto error = co_await call(QStringLiteral("LeaveServer"), id))
            co_return error;
        state.joinedServerIds.removeAll(id);
    }
    // A join the hub refuses (the server deleted, the user banned, the channel gone) drops that
    // one wish; the others still sync and the connection stays up.
    const auto refused = [](const std::optional<HubError>& error, const char* what, const QString& id) {
        // Only an Invocation error means that the hub answered and said no. Other kinds, including
        // the Closed of a replaced connection, end the whole sync.
        if (!error || error->kind != HubError::Kind::Invocation)
            return false;
        qCWarning(lcHub) << "the hub refused to join" << what << id
                         << "- dropping that wish:" << error->message;
        return true;
    };
    for (const QString& id : QStringList(state.desiredServerIds)) {
        // Checks the live list again, because leaveServer() may have withdrawn a wish from the
        // copy while an earlier join was waiting.
        if (state.joinedServerIds.contains(id) || !state.desiredServerIds.contains(id))
            continue;
        if (auto error = co_await call(QStringLiteral("JoinServer"), id)) {
            if (!refused(error, "server", id))
                co_return error;
            // Without this each later sync would ask for the refused server again.
            state.desiredServerIds.removeAll(id);
            continue;
        }
        state.joinedServerIds.append(id);
    }
    if (state.desiredChannelId && state.joinedChannelId != state.desiredChannelId) {
        const QString id = *state.desiredChannelId;
        if (auto error = co_await call(QStringLiteral("JoinChannel"), id)) {
            if (!refused(error, "channel", id))
                co_return error;
            // The wish may have moved to another channel during the call; only the refused one is
            // dropped, and the newer one stays for the next round.
            if (state.desiredChannelId == id)
                state.desiredChannelId.reset();
        } else {
            // Records the id that was sent, not the current wish. If the wish changed meanwhile,
            // the two differ and the next round leaves this channel.
            state.joinedChannelId = id;
        }
    }
    if (state.desiredConversationId && state.joinedConversationId != state.desiredConversationId) {
        const QString id = *state.desiredConversationId;
        if (auto error = co_await call(QStringLiteral("JoinConversation"), id)) {
            if (!refused(error, "conversation", id))
                co_return error;
            if (state.desiredConversationId == id)
                state.desiredConversationId.reset();
        } else {
            state.joinedConversationId = id;
        }
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<HubError>> RealtimeHub::invokeGroupMethod(QPointer<HubConnection> connection,
                                                                    QString method, QString id) {
    QPointer self(this);
    QJsonArray arguments;
    arguments.append(id);
    // Waits for the hub's answer, unlike the typing calls that use send(), because the joined
    // fields may change only after a confirmed call.
    const auto answer = co_await connection->invoke(method, arguments);
    if (!self || connection != m_runtime.connection)
        co_return HubError{HubError::Kind::Closed, QStringLiteral("replaced")};
    if (!answer.ok())
        co_return answer.error();
    co_return std::nullopt;
}

QCoro::Task<> RealtimeHub::stopSignalR() {
    QPointer self(this);
    // A start still running belongs to the old connection; the next start makes its own.
    m_runtime.startPromise.reset();
    // Wishes made while stopping belong to what is being stopped (a sign-out's late loads):
    // they must neither start a connection with the old token nor outlive the stop.
    ++m_stopsRunning;
    co_await teardownHubConnection(false);
    if (!self)
        co_return;
    // The teardown has cut the old connection's signals, so its closed handler does not run;
    // status and presence are set here instead.
    m_services.store.setStatus(ConnectionStatus::Disconnected);
    m_services.store.setLatency(std::nullopt);
    emit ownPresenceShown(QStringLiteral("offline"));
    // A count and not a flag, because stops can overlap: with two running, the first to end leaves
    // 1, and wishes are still refused until the second ends.
    --m_stopsRunning;
}

QCoro::Task<> RealtimeHub::restartSignalR() {
    QPointer self(this);
    const auto token =
        co_await m_services.tokens.getValidAccessToken({.minValiditySeconds = kRestartTokenValiditySeconds});
    if (!self)
        co_return;
    if (!token) {
        // Without a token the restart becomes a full stop, which also forgets the wishes.
        co_await stopSignalR();
        co_return;
    }
    // Without this reset startSignalR() would wait for a start whose connection is being torn
    // down, instead of opening a new one.
    m_runtime.startPromise.reset();
    co_await teardownHubConnection(true);
    if (self)
        co_await startSignalR();
}

void RealtimeHub::reconnectNow() {
    if (m_restartRunning)
        return;
    m_restartRunning = true;
    emit restartRunningChanged();
    // The lambda captures nothing and takes the pointer as a parameter, because parameters are
    // kept in the coroutine while captures would vanish with the temporary lambda at the first
    // suspension.
    [](QPointer<RealtimeHub> self) -> QCoro::Task<> {
        co_await self->restartSignalR();
        if (!self)
            co_return;
        self->m_restartRunning = false;
        emit self->restartRunningChanged();
    }(this);
}

// Used by the join calls only. A leave is let through, since it merely withdraws a wish and does
// not start a connection.
bool RealtimeHub::refuseStaleWish(const char* what, const QString& id) {
    // While stopping, a wish belongs to what is being stopped; without a token, to a session
    // that has ended. Neither may start a connection or be kept for the next account.
    const char* why = m_stopsRunning > 0                     ? "while the hub stops"
                      : !m_services.tokens.readAccessToken() ? "without a session"
                                                             : nullptr;
    if (!why)
        return false;
    qCDebug(lcHub) << "ignoring a wish to join" << what << id << why;
    return true;
}

void RealtimeHub::applyWish() {
    // A connection that closed or failed to start is still set but Disconnected, so the next wish
    // also serves as a new attempt to connect.
    if (!m_runtime.connection || m_runtime.connection->state() == HubConnection::State::Disconnected)
        startSignalR();
    else
        syncHubGroups(); // waits for the connection when it is (re)connecting
}

void RealtimeHub::joinServer(const QString& serverId) {
    if (refuseStaleWish("server", serverId))
        return;
    // Keeps the list free of duplicates. The wish is applied even if it was already there, which
    // can start a closed connection again.
    if (!m_runtime.desiredServerIds.contains(serverId))
        m_runtime.desiredServerIds.append(serverId);
    applyWish();
}

void RealtimeHub::leaveServer(const QString& serverId) {
    m_runtime.desiredServerIds.removeAll(serverId);
    // While offline no LeaveServer can be sent, so the joined entry is simply dropped.
    if (!isConnected()) {
        m_runtime.joinedServerIds.removeAll(serverId);
        return;
    }
    syncHubGroups();
}

void RealtimeHub::joinChannel(const QString& channelId) {
    if (refuseStaleWish("channel", channelId))
        return;
    // There is one wished channel at a time: wishing for "b" replaces "a", and the sync leaves "a"
    // before it joins "b".
    m_runtime.desiredChannelId = channelId;
    applyWish();
}

void RealtimeHub::leaveChannel(const QString& channelId) {
    // The comparison protects a newer wish: if "b" is already desired when the leave for "a"
    // arrives, "b" stays.
    if (m_runtime.desiredChannelId == channelId)
        m_runtime.desiredChannelId.reset();
    if (m_runtime.joinedChannelId == channelId)
        syncHubGroups();
}

void RealtimeHub::joinConversation(const QString& conversationId) {
    if (refuseStaleWish("conversation", conversationId))
        return;
    m_runtime.desiredConversationId = conversationId;
    applyWish();
}

void RealtimeHub::leaveConversation(const QString& conversationId) {
    // As with channels, a late leave for one conversation does not cancel the wish for another.
    if (m_runtime.desiredConversationId == conversationId)
        m_runtime.desiredConversationId.reset();
    if (m_runtime.joinedConversationId == conversationId)
        syncHubGroups();
}

void RealtimeHub::sendTyping(const QString& channelId) {
    // Typing notices are not queued: without a connection they are dropped, as they would be out
    // of date by the time it is back.
    if (isConnected())
        m_runtime.connection->send(QStringLiteral("StartTyping"), {channelId});
}

void RealtimeHub::sendConversationTyping(const QString& conversationId) {
    if (isConnected())
        m_runtime.connection->send(QStringLiteral("StartConversationTyping"), {conversationId});
}

} // namespace zephrin
