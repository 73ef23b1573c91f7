/*
 * Keeps the notification list, the unread total and the tag counts per channel, and signals
 * changes to them. The three are stored separately: the total is counted from the list only in
 * setNotifications() and otherwise set or adjusted by each operation, so a method that changes
 * read states must also correct the counts. Counts are written through changeUnreadCount() and
 * replaceTagCounts(), which signal only real changes. Snapshot setters replace whole parts and
 * mark the store hydrated, while single updates do not; reset() returns it to the unhydrated
 * state.
 */
#include "notifications/notification_center_store.h"

#include "core/badge_text.h"

#include <algorithm>
#include <limits>

namespace zephrin {

namespace {
// The tag count map holds no zero or negative entries: a missing channel already reads as 0, and
// two maps with the same meaning then compare equal in replaceTagCounts().
QHash<QString, int> positiveOnly(QHash<QString, int> counts) {
    counts.removeIf([](const auto& entry) { return entry.value() <= 0; });
    return counts;
}
} // namespace

NotificationCenterStore::NotificationCenterStore(QObject* parent)
    : QObject(parent)
    , m_clock([] { return QDateTime::currentDateTimeUtc(); }) {}

// Linear search. The pointer leads into m_notifications and is good only until the list next
// changes, which includes any re-sort.
const Notification* NotificationCenterStore::notification(const QString& id) const {
    for (const Notification& n : m_notifications) {
        if (n.id == id)
            return &n;
    }
    return nullptr;
}

QString NotificationCenterStore::badge() const {
    return badgeText(m_unreadCount);
}

QString NotificationCenterStore::channelTagBadge(const QString& channelId) const {
    return badgeText(channelTagCount(channelId));
}

int NotificationCenterStore::conversationUnreadCount(const QString& conversationId) const {
    // Entries outside any conversation have a null conversationId, which compares equal to an
    // empty string; without this guard they would all be counted.
    if (conversationId.isEmpty())
        return 0;
    return int(std::count_if(m_notifications.begin(), m_notifications.end(), [&](const Notification& n) {
        return !n.isRead && n.conversationId == conversationId;
    }));
}

// The total is taken as given, not counted from the list. The signals go out step by step, so a
// slot on notificationsChanged still sees the old counts; hydratedChanged comes last, when all
// parts are in place.
void NotificationCenterStore::applyCenterSnapshot(QList<Notification> notifications,
                                                  QHash<QString, int> tagCounts, int unreadCount) {
    m_notifications = std::move(notifications);
    sortNewestFirst();
    emit notificationsChanged();
    replaceTagCounts(positiveOnly(std::move(tagCounts)));
    changeUnreadCount(unreadCount);
    markHydrated();
}

void NotificationCenterStore::setNotifications(QList<Notification> notifications) {
    m_notifications = std::move(notifications);
    sortNewestFirst();
    emit notificationsChanged();
    // Here the list is the only source, so the total is counted from it: five entries with two
    // read give 3. Tag counts stay as they were.
    changeUnreadCount(int(std::count_if(m_notifications.begin(), m_notifications.end(),
                                        [](const Notification& n) { return !n.isRead; })));
    markHydrated();
}

void NotificationCenterStore::setUnreadCount(int count) {
    changeUnreadCount(count);
    markHydrated();
}

void NotificationCenterStore::applyCountsSnapshot(int unreadCount, QHash<QString, int> tagCounts) {
    changeUnreadCount(unreadCount);
    replaceTagCounts(positiveOnly(std::move(tagCounts)));
    markHydrated();
}

// Adjusts the total by the change in read state, so the same entry may arrive repeatedly. From 4,
// a new unread entry gives 5, the same one again leaves 5, and its read version gives 4. Tag
// counts are not touched; the caller handles those.
void NotificationCenterStore::upsertNotification(const Notification& notification) {
    const auto existing = std::find_if(m_notifications.begin(), m_notifications.end(),
                                       [&](const Notification& n) { return n.id == notification.id; });
    int unread = m_unreadCount;
    if (existing == m_notifications.end()) {
        // Put in front because the sort is stable: among entries of the same time the newcomer
        // stays first.
        m_notifications.prepend(notification);
        if (!notification.isRead)
            ++unread;
    } else {
        if (existing->isRead && !notification.isRead)
            ++unread;
        else if (!existing->isRead && notification.isRead)
            --unread;
        *existing = notification;
    }
    sortNewestFirst();
    emit notificationsChanged();
    changeUnreadCount(unread);
}

void NotificationCenterStore::removeNotification(const QString& id) {
    if (m_notifications.removeIf([&](const Notification& n) { return n.id == id; }) > 0)
        emit notificationsChanged();
}

void NotificationCenterStore::setChannelTagCounts(QHash<QString, int> tagCounts) {
    replaceTagCounts(positiveOnly(std::move(tagCounts)));
    markHydrated();
}

void NotificationCenterStore::setChannelTagCount(const QString& channelId, int count) {
    // Works on a copy so that replaceTagCounts() can compare old and new and stay silent when
    // nothing changed.
    QHash<QString, int> counts = m_channelTagCounts;
    if (count <= 0)
        counts.remove(channelId);
    else
        counts.insert(channelId, count);
    replaceTagCounts(std::move(counts));
}

void NotificationCenterStore::incrementChannelTagCount(const QString& channelId, int by) {
    setChannelTagCount(channelId, std::max(0, channelTagCount(channelId) + by));
}

void NotificationCenterStore::decrementChannelTagCount(const QString& channelId, int by) {
    // May pass a negative number, which setChannelTagCount() treats like 0 by removing the
    // channel.
    setChannelTagCount(channelId, channelTagCount(channelId) - by);
}

// Changes only the entries; callers use the returned number to lower the total. The clock is read
// once, so entries marked together share one readAt, and a readAt that is already set is kept.
int NotificationCenterStore::markRead(const std::function<bool(const Notification&)>& matches) {
    const QString now = m_clock().toString(Qt::ISODateWithMs);
    int marked = 0;
    for (Notification& n : m_notifications) {
        if (n.isRead || !matches(n))
            continue;
        n.isRead = true;
        if (n.readAt.isEmpty())
            n.readAt = now;
        ++marked;
    }
    if (marked > 0)
        emit notificationsChanged();
    return marked;
}

void NotificationCenterStore::markNotificationAsRead(const QString& id) {
    const Notification* entry = notification(id);
    if (!entry || entry->isRead)
        return;
    // Tag counts count unread mentions, so only a mention lowers its channel's.
    const bool mention = entry->kind == Notification::Kind::ChannelTag && !entry->channelId.isEmpty();
    // Copied before markRead(), whose signal may run slots that change the list and leave `entry`
    // dangling.
    const QString channelId = entry->channelId;
    markRead([&](const Notification& n) { return n.id == id; });
    if (mention)
        decrementChannelTagCount(channelId);
    changeUnreadCount(m_unreadCount - 1);
}

void NotificationCenterStore::markChannelNotificationsAsRead(const QString& channelId) {
    if (channelId.isEmpty())
        return;
    // Entries already read are not in `marked`, so they are not subtracted twice: a total of 7
    // with three unread entries in this channel becomes 4. The tag count is cleared even if no
    // entry matched.
    const int marked = markRead([&](const Notification& n) { return n.channelId == channelId; });
    setChannelTagCount(channelId, 0);
    changeUnreadCount(m_unreadCount - marked);
}

void NotificationCenterStore::markConversationNotificationsAsRead(const QString& conversationId) {
    // An empty id would match every entry that has no conversation and mark them read.
    if (conversationId.isEmpty())
        return;
    const int marked = markRead([&](const Notification& n) { return n.conversationId == conversationId; });
    changeUnreadCount(m_unreadCount - marked);
}

void NotificationCenterStore::markAllNotificationsAsRead() {
    markRead([](const Notification&) { return true; });
    replaceTagCounts({});
    // Set to 0 outright instead of subtracting the marked entries, because the total may come from
    // a snapshot and exceed what the list holds.
    changeUnreadCount(0);
}

// Clears the contents with a signal only for parts that change. The tag count revision is not set
// back, so bindings do not meet an earlier number again.
void NotificationCenterStore::reset() {
    if (!m_notifications.isEmpty()) {
        m_notifications.clear();
        emit notificationsChanged();
    }
    replaceTagCounts({});
    changeUnreadCount(0);
    if (m_hydrated) {
        m_hydrated = false;
        emit hydratedChanged();
    }
}

// Sorts pairs of time and index, then moves each entry once into the new list. Entries timed
// 10:00, unreadable and 12:00 give the index order 2, 0, 1, since an unreadable time gets the
// smallest possible key.
void NotificationCenterStore::sortNewestFirst() {
    // Each time read once, not once per comparison. Entries whose time cannot be read go last.
    QList<std::pair<qint64, qsizetype>> order;
    order.reserve(m_notifications.size());
    for (qsizetype i = 0; i < m_notifications.size(); ++i) {
        const QDateTime time = m_notifications[i].createdTime();
        order.append({time.isValid() ? time.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(), i});
    }
    // Stable, so entries of the same time keep their order (a new one stays in front).
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<Notification> sorted;
    sorted.reserve(order.size());
    for (const auto& [time, index] : order)
        sorted.append(std::move(m_notifications[index]));
    m_notifications = std::move(sorted);
}

void NotificationCenterStore::changeUnreadCount(int count) {
    // Callers may subtract more than is left; 1 minus 2 ends at 0 here.
    count = std::max(0, count);
    if (count == m_unreadCount)
        return;
    m_unreadCount = count;
    emit unreadCountChanged();
}

void NotificationCenterStore::replaceTagCounts(QHash<QString, int> counts) {
    if (counts == m_channelTagCounts)
        return;
    m_channelTagCounts = std::move(counts);
    // Raised before the signal, so a binding that re-evaluates on it reads the new revision
    // together with the new counts.
    ++m_tagCountRevision;
    emit channelTagCountsChanged();
}

// Signals only the first time; later snapshots pass silently until reset() clears the flag.
void NotificationCenterStore::markHydrated() {
    if (m_hydrated)
        return;
    m_hydrated = true;
    emit hydratedChanged();
}

} // namespace zephrin
