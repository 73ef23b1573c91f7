/*
 * Runs the timeline of the open text channel: loads history, serves jumps, highlights the target
 * and marks messages read. Opening a channel or queueing a jump leads to loadHistory, which fills
 * the store's list; the list's signals then drive serveHighlight and maybeAcknowledge. Coroutines
 * take a ticket before waiting, and loads also compare a serial per channel, so late answers are
 * dropped. Reading is acknowledged only with the view at the bottom and the window in front.
 */
#include "messaging/channel_timeline.h"

#include "community/unread_store.h"
#include "core/logging.h"
#include "core/realtime.h"
#include "hub/connection_store.h"
#include "messaging/channel_message_store.h"
#include "messaging/message_api.h"
#include "messaging/message_list_model.h"

#include <QTimer>

namespace zephrin {

using namespace Qt::StringLiterals;

ChannelTimeline::ChannelTimeline(Dependencies deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps)) {
    // A caller may bring its own scheduler. With the default timer, the context object keeps the
    // task from running after this object is gone.
    if (!m_deps.schedule) {
        m_deps.schedule = [](int ms, QObject* context, std::function<void()> task) {
            QTimer::singleShot(ms, context, std::move(task));
        };
    }
    ChannelMessageStore* store = &m_deps.store;
    connect(store, &ChannelMessageStore::pendingJumpTargetChanged, this, &ChannelTimeline::servePendingJump);
    connect(store, &ChannelMessageStore::highlightedMessageIdChanged, this, &ChannelTimeline::serveHighlight);
    MessageLists* lists = store->lists();
    const auto mine = [this](const QString& scope) { return scope == m_channelId; };
    connect(lists, &MessageLists::loadingChanged, this, [this, mine](const QString& scope) {
        if (mine(scope))
            emit stateChanged();
    });
    connect(lists, &MessageLists::pagingChanged, this, [this, mine](const QString& scope) {
        if (mine(scope))
            emit stateChanged();
    });
    // A list that grew or was replaced may now hold the highlighted message, or a newer one to
    // acknowledge.
    for (auto signal : {&MessageLists::listReplaced, &MessageLists::messageAppended}) {
        connect(lists, signal, this, [this, mine](const QString& scope) {
            if (!mine(scope))
                return;
            serveHighlight();
            maybeAcknowledge();
        });
    }
    connect(&m_deps.unread, &UnreadStore::markersChanged, this, [this](const QString& channelId) {
        // An empty marker is skipped, so it does not erase a read position already known.
        if (channelId == m_channelId && !m_deps.unread.lastReadMessageId(channelId).isEmpty())
            m_acknowledged = m_deps.unread.lastReadMessageId(channelId);
    });
    connect(&m_deps.connection, &ConnectionStore::statusChanged, this, &ChannelTimeline::onConnectionStatus);
}

bool ChannelTimeline::loading() const {
    return m_deps.store.loading(m_channelId);
}

bool ChannelTimeline::hasMore() const {
    return m_deps.store.hasMore(m_channelId);
}

void ChannelTimeline::setChannelId(const QString& channelId) {
    if (channelId == m_channelId)
        return;
    const QString previous = m_channelId;
    if (!previous.isEmpty()) {
        m_deps.groups.leaveChannel(previous);
        m_deps.store.lists()->trimToNewest(previous, kKeptOffScreen);
    }
    m_channelId = channelId;
    // These belong to the channel just left and must go before the model switches and the signals
    // fire. A bottom flag left true would let maybeAcknowledge mark the new channel read before
    // the user has reached its end.
    m_atBottom = false;
    m_reachesPresent = true;
    m_windowEndId.clear();
    m_acknowledging.clear();
    // Starts from the stored read position, so reopening a channel already read to its end sends
    // no new acknowledgement.
    m_acknowledged = m_deps.unread.lastReadMessageId(channelId);
    m_deps.model.setChannelId(channelId);
    emit channelIdChanged();
    emit stateChanged();
    if (channelId.isEmpty()) {
        m_deps.unread.setViewportState({}, false);
        return;
    }
    m_deps.groups.joinChannel(channelId);
    m_deps.unread.clearCount(channelId);
    loadHistory(channelId);
}

void ChannelTimeline::setWindowInFront(bool inFront) {
    if (inFront == m_windowInFront)
        return;
    m_windowInFront = inFront;
    emit windowInFrontChanged();
    // Counting and reading depend on the window as well, so the last scroll position is reported
    // again: a window that comes to the front at the bottom acknowledges without a scroll.
    reportViewport(m_atBottom);
}

QCoro::Task<> ChannelTimeline::loadHistory(QString channelId) {
    const FlowEpoch::Ticket ticket = m_flows.ticket();
    // Each load takes the next number of its channel. If loads 4 and 5 overlap, 4 finds 5 in the
    // map and returns, leaving the list and the loading flags to 5.
    const quint64 serial = ++m_loadSerials[channelId];
    const auto latest = [&] { return ticket.current() && m_loadSerials.value(channelId) == serial; };
    ChannelMessageStore& store = m_deps.store;
    MessageLists& lists = *store.lists();
    const std::optional<JumpTarget> target = store.pendingJumpTarget();
    // A target in another channel stays queued for the load of that channel; this load then takes
    // the newest page.
    const bool jump = target && target->channelId == channelId;
    store.setLoading(channelId, true);
    store.setJumpLoading(jump);
    // What arrives live while the page is on its way stays listed after it.
    const qsizetype liveMark = lists.liveMark(channelId);
    const quint64 generation = lists.generation(channelId);

    if (jump) {
        ApiOutcome<MessageContext> context = co_await m_deps.api.channelContext(channelId, target->messageId);
        if (!latest())
            co_return;
        if (context) {
            const MessageContext& window = context.value();
            const QString first = window.messages.isEmpty() ? QString() : window.messages.first().id;
            // Counts the messages behind the target from the end: with the target at index 20 of
            // 45, this ends at 24. Fewer than kContextSide means the newer side was not filled, so
            // the window reaches the present.
            qsizetype after = 0;
            for (qsizetype i = window.messages.size() - 1;
                 i >= 0 && window.messages[i].id != window.messageId; --i)
                ++after;
            // Where the window ends is known before the list changes, so whatever reacts to the
            // new list (the read acknowledgement) sees it.
            if (channelId == m_channelId) {
                m_reachesPresent = after < MessageApi::kContextSide;
                m_windowEndId = window.messages.isEmpty() ? QString() : window.messages.last().id;
            }
            lists.setMessagesKeepingLive(channelId, window.messages, window.hasOlder, first, liveMark,
                                         generation);
            if (channelId == m_channelId)
                emit stateChanged();
            // The signal runs servePendingJump again, which now finds no target and starts no
            // second load.
            store.clearPendingJumpTarget();
            // Set after the list, because its signal runs serveHighlight, which needs the
            // message's row in the model.
            store.setHighlightedMessageId(window.messageId);
            store.setLoading(channelId, false);
            co_return;
        }
        qCInfo(lcMessaging) << "jump context failed; showing the newest page" << context.error().status;
        // The failed target is dropped, and the same load goes on to the newest page under the
        // same serial.
        store.clearPendingJumpTarget();
        store.setHighlightedMessageId({});
    }

    ApiOutcome<MessagePage> page = co_await m_deps.api.channelHistory(channelId, {});
    if (!latest())
        co_return;
    if (page) {
        if (channelId == m_channelId) {
            m_reachesPresent = true;
            m_windowEndId.clear();
        }
        lists.setMessagesKeepingLive(channelId, page.value().messages, page.value().hasMore,
                                     page.value().oldestId, liveMark, generation);
        if (channelId == m_channelId)
            emit stateChanged();
    } else {
        qCInfo(lcMessaging) << "history load failed" << page.error().status;
    }
    store.setLoading(channelId, false);
    store.setJumpLoading(false);
}

void ChannelTimeline::loadOlder() {
    if (!m_channelId.isEmpty())
        loadOlderPage(m_channelId);
}

QCoro::Task<> ChannelTimeline::loadOlderPage(QString channelId) {
    ChannelMessageStore& store = m_deps.store;
    const QString before = store.oldestId(channelId);
    // Without an oldest id there is nothing to page back from: an empty id would ask for the
    // newest page.
    if (store.loading(channelId) || !store.hasMore(channelId) || before.isEmpty())
        co_return;
    const FlowEpoch::Ticket ticket = m_flows.ticket();
    // Read without raising it: paging does not displace a full load, while a load that starts
    // later raises the number and takes over the loading flag.
    const quint64 serial = m_loadSerials.value(channelId);
    const quint64 generation = store.lists()->generation(channelId);
    store.setLoading(channelId, true);
    ApiOutcome<MessagePage> page = co_await m_deps.api.channelHistory(channelId, before);
    if (!ticket.current())
        co_return;
    if (!page)
        qCInfo(lcMessaging) << "older page failed" << page.error().status;
    // A list replaced meanwhile does not continue from this page.
    if (page && store.lists()->generation(channelId) == generation)
        store.prependMessages(channelId, page.value().messages, page.value().hasMore, page.value().oldestId);
    // A newer load that began meanwhile owns the flag now.
    if (m_loadSerials.value(channelId) == serial)
        store.setLoading(channelId, false);
}

void ChannelTimeline::jumpToPresent() {
    if (m_channelId.isEmpty())
        return;
    // Cleared before the load, so that serveHighlight, run by the replaced list, finds no message
    // to scroll to.
    m_deps.store.setHighlightedMessageId({});
    loadHistory(m_channelId);
}

void ChannelTimeline::servePendingJump() {
    const std::optional<JumpTarget>& target = m_deps.store.pendingJumpTarget();
    if (target && !m_channelId.isEmpty() && target->channelId == m_channelId)
        loadHistory(m_channelId);
}

void ChannelTimeline::serveHighlight() {
    ChannelMessageStore& store = m_deps.store;
    const QString highlighted = store.highlightedMessageId();
    if (highlighted.isEmpty()) {
        m_highlightServed.clear();
        return;
    }
    // List changes lead here again and again; the remembered id makes the view scroll once.
    // Clearing the highlight forgets it, so the same message can be shown again.
    if (highlighted == m_highlightServed)
        return;
    const int row = m_deps.model.rowOfMessage(highlighted);
    // Not listed yet: nothing is noted as served, so the next replaced or grown list tries again.
    if (row < 0)
        return;
    m_highlightServed = highlighted;
    emit highlightRequested(row);
    store.setJumpLoading(false);
    // Tells timers apart: if a second highlight makes this 2, the timer of the first still holds 1
    // and leaves the second one lit.
    const quint64 generation = ++m_highlightGeneration;
    m_deps.schedule(kHighlightMs, this, [this, generation] {
        if (generation == m_highlightGeneration)
            m_deps.store.setHighlightedMessageId({});
    });
}

void ChannelTimeline::reportViewport(bool atBottom) {
    if (m_channelId.isEmpty())
        return;
    // Kept without the window's state, so that setWindowInFront can report the same position
    // later.
    m_atBottom = atBottom;
    // Hidden or minimised, the user sees nothing: not at the bottom for counting or reading.
    m_deps.unread.setViewportState(m_channelId, atBottom && m_windowInFront);
    maybeAcknowledge();
}

QString ChannelTimeline::acknowledgeableId() const {
    const QList<Message>& messages = m_deps.store.messages(m_channelId);
    if (messages.isEmpty())
        return {};
    // Live messages may follow a jump window that ends before the present, with a gap between.
    // Acknowledging the last listed one would mark the unseen gap read, so the window's own last
    // id is used.
    return m_reachesPresent ? messages.last().id : m_windowEndId;
}

void ChannelTimeline::maybeAcknowledge() {
    if (m_channelId.isEmpty() || !m_atBottom || !m_windowInFront)
        return;
    const QString newest = acknowledgeableId();
    // Skipping the id being sent and the id already read keeps repeated reports from the bottom
    // down to one request.
    if (newest.isEmpty() || newest == m_acknowledging || newest == m_acknowledged)
        return;
    acknowledge(m_channelId, newest);
}

QCoro::Task<> ChannelTimeline::acknowledge(QString channelId, QString messageId) {
    const FlowEpoch::Ticket ticket = m_flows.ticket();
    m_acknowledging = messageId;
    ApiOutcome<QJsonObject> state = co_await m_deps.api.markChannelRead(channelId, messageId);
    if (!ticket.current())
        co_return;
    if (state) {
        // Lands under its own channel even if the user moved on.
        m_deps.unread.applySnapshot(state.value());
    }
    // The fields below describe the open channel; after a switch setChannelId has already set them
    // for the new one.
    if (channelId != m_channelId)
        co_return;
    // A newer message may have been sent for acknowledgement meanwhile; its id must stay.
    if (m_acknowledging == messageId)
        m_acknowledging.clear();
    if (state) {
        // The service's read position wins; an answer without one counts the id that was sent as
        // read.
        const QString read = state.value().value("lastReadMessageId"_L1).toString();
        m_acknowledged = read.isEmpty() ? messageId : read;
    }
    // A message that arrived meanwhile is read too if the user is still at the bottom. A failure
    // waits for the next scroll or change.
    if (state)
        maybeAcknowledge();
}

void ChannelTimeline::onConnectionStatus() {
    const ConnectionStatus status = m_deps.connection.status();
    // Back after a drop: what was sent meanwhile comes with the newest page.
    if (status == ConnectionStatus::Connected && m_wasConnected &&
        m_lastStatus != ConnectionStatus::Connected && !m_channelId.isEmpty())
        refreshAfterReconnect(m_channelId);
    if (status == ConnectionStatus::Connected)
        m_wasConnected = true;
    // Stored last, since the test above compares the new status with the one before. The first
    // connection only sets m_wasConnected; Connected, dropped, Connected refreshes the open
    // channel once.
    m_lastStatus = status;
}

QCoro::Task<> ChannelTimeline::refreshAfterReconnect(QString channelId) {
    const FlowEpoch::Ticket ticket = m_flows.ticket();
    // The refresh raises neither the serial nor the loading flag, and gives way to a load that
    // began while it waited.
    const quint64 serial = m_loadSerials.value(channelId);
    ApiOutcome<MessagePage> page = co_await m_deps.api.channelHistory(channelId, {});
    if (!ticket.current() || !page || m_loadSerials.value(channelId) != serial)
        co_return;
    // A jump window stays as it is; its gap closes when the user returns to the present.
    if (channelId == m_channelId && !m_reachesPresent)
        co_return;
    m_deps.store.lists()->mergeNewestPage(channelId, page.value().messages, page.value().hasMore,
                                          page.value().oldestId);
}

void ChannelTimeline::endFlows() {
    m_flows.end();
    // An acknowledgement in flight now stops at its ticket check and no longer clears this, which
    // would keep the same id from being sent again.
    m_acknowledging.clear();
}

} // namespace zephrin
