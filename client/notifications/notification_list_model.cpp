/*
 * Turns the stored notifications into display rows, working the whole set out again on each
 * trigger: a change in the notifications, the community's servers or channels, the locale, or a
 * minute's tick. Each pass walks the store in its own order, gets the texts from the const helpers
 * and hands the rows, keyed by notification id, to applyRows(). The stores and the translator are
 * held by reference, so they must outlive the model.
 */
#include "notifications/notification_list_model.h"

#include "community/community_store.h"
#include "i18n/i18n.h"
#include "notifications/notification_center_store.h"

namespace zephrin {

using namespace Qt::StringLiterals;
using Kind = Notification::Kind;

// The names here and the values in rebuild() are matched by position, eleven of each, so the two
// lists must change together.
NotificationListModel::NotificationListModel(const NotificationCenterStore& store,
                                             const CommunityStore& community, const I18n& i18n,
                                             QObject* parent)
    : KeyedListModel({"notificationId", "kind", "kindLabel", "isRead", "avatarUrl", "avatarLetter",
                      "headline", "preview", "context", "time", "createdAt"},
                     parent)
    , m_store(store)
    , m_community(community)
    , m_i18n(i18n) {
    connect(&store, &NotificationCenterStore::notificationsChanged, this, &NotificationListModel::rebuild);
    // Names in the context line come from the community when the notification lacks them.
    connect(&community, &CommunityStore::serversChanged, this, &NotificationListModel::rebuild);
    connect(&community, &CommunityStore::channelsChanged, this, &NotificationListModel::rebuild);
    connect(&i18n, &I18n::localeChanged, this, &NotificationListModel::rebuild);
    // A relative time is fixed when its row is built; without the timer it would stand still until
    // a store or the locale changed.
    m_minuteTimer.setInterval(60 * 1000);
    connect(&m_minuteTimer, &QTimer::timeout, this, &NotificationListModel::rebuild);
    m_minuteTimer.start();
    // The signals report later changes only; this call shows what the store already holds.
    rebuild();
}

void NotificationListModel::rebuild() {
    QList<Row> rows;
    rows.reserve(m_store.notifications().size());
    for (const Notification& n : m_store.notifications()) {
        rows.append(
            {n.id,
             {n.id, Notification::kindName(n.kind), kindLabel(n), n.isRead, n.actorAvatarUrl, avatarLetter(n),
              headline(n), preview(n), context(n), m_i18n.formatRelativeTime(n.createdAt), n.createdAt}});
    }
    applyRows(std::move(rows));
}

// Both friend kinds share one label, and System leaves the switch to take the default one.
QString NotificationListModel::kindLabel(const Notification& n) const {
    switch (n.kind) {
    case Kind::ChannelTag:
        return m_i18n.translate(u"notifications.kind.tag"_s);
    case Kind::Reply:
        return m_i18n.translate(u"notifications.kind.reply"_s);
    case Kind::Reaction:
        return m_i18n.translate(u"notifications.kind.reaction"_s);
    case Kind::FriendRequest:
    case Kind::FriendAccepted:
        return m_i18n.translate(u"notifications.kind.friend"_s);
    case Kind::Conversation:
        return m_i18n.translate(u"notifications.kind.conversation"_s);
    case Kind::ConversationVoicePing:
        return m_i18n.translate(u"notifications.kind.call"_s);
    case Kind::System:
        break;
    }
    return m_i18n.translate(u"notifications.kind.default"_s);
}

// A title that isn't blank wins and is returned untrimmed. Otherwise the kind picks the sentence:
// a Reply with a blank actor name is worded with the translated "someone" text, while the two
// conversation kinds show the conversation's name and ignore the actor. System has no sentence of
// its own and shows the bare actor name, or the default when that is blank.
QString NotificationListModel::headline(const Notification& n) const {
    if (!n.title.trimmed().isEmpty())
        return n.title;
    const QString actorName = n.actorDisplayName.trimmed();
    const QVariantMap actor{
        {u"actor"_s, actorName.isEmpty() ? m_i18n.translate(u"notifications.actor.someone"_s) : actorName}};
    switch (n.kind) {
    case Kind::ChannelTag:
        return m_i18n.translate(u"notifications.headline.tag"_s, actor);
    case Kind::Reply:
        return m_i18n.translate(u"notifications.headline.reply"_s, actor);
    case Kind::Reaction:
        return m_i18n.translate(u"notifications.headline.reaction"_s, actor);
    case Kind::FriendRequest:
        return m_i18n.translate(u"notifications.headline.friendRequest"_s, actor);
    case Kind::FriendAccepted:
        return m_i18n.translate(u"notifications.headline.friendAccepted"_s, actor);
    case Kind::Conversation:
        return !n.conversationName.isEmpty()
                   ? n.conversationName
                   : m_i18n.translate(u"notifications.headline.conversationDefault"_s);
    case Kind::ConversationVoicePing:
        return !n.conversationName.isEmpty() ? n.conversationName
                                             : m_i18n.translate(u"notifications.headline.callDefault"_s);
    case Kind::System:
        break;
    }
    return !actorName.isEmpty() ? actorName : m_i18n.translate(u"notifications.headline.default"_s);
}

// The first text left after trimming wins, preview before body: "  " and " ok " give "ok".
QString NotificationListModel::preview(const Notification& n) const {
    for (const QString& text : {n.preview.trimmed(), n.body.trimmed()}) {
        if (!text.isEmpty())
            return text;
    }
    return m_i18n.translate(n.kind == Kind::ChannelTag ? u"notifications.preview.tag"_s
                                                       : u"notifications.preview.default"_s);
}

// The place is the first name found, the notification's own names before the community's. Place
// "Lobby" with channel "general" gives "Lobby • #general"; when no channel name is found, the
// place stands alone.
QString NotificationListModel::context(const Notification& n) const {
    const ServerRecord* server = n.serverId.isEmpty() ? nullptr : m_community.server(n.serverId);
    QString place = n.conversationName;
    if (place.isEmpty())
        place = n.serverName;
    if (place.isEmpty() && server)
        place = server->name;
    if (place.isEmpty())
        place = u"Bilinmeyen sunucu"_s;
    QString channelName = n.channelName;
    if (channelName.isEmpty() && server && !n.channelId.isEmpty()) {
        for (const ChannelRecord& channel : m_community.channels(n.serverId)) {
            if (channel.id == n.channelId)
                channelName = channel.name;
        }
    }
    return channelName.isEmpty() ? place : place + u" • #"_s + channelName;
}

// Actor, server and channel names are tried in turn and blank ones passed over. QString counts
// UTF-16 units, so " ali" gives the single unit "a", while an emoji stored as a pair needs two;
// taking one would leave half a character.
QString NotificationListModel::avatarLetter(const Notification& n) const {
    for (const QString& name : {n.actorDisplayName, n.serverName, n.channelName}) {
        const QString trimmed = name.trimmed();
        if (trimmed.isEmpty())
            continue;
        // The first character whole, even when it is a surrogate pair.
        const qsizetype length = trimmed.front().isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
        return m_i18n.upperCaseText(trimmed.left(length));
    }
    return u"Z"_s;
}

} // namespace zephrin
