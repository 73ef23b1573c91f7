/*
 * Sends channel and server notification settings to the service and signals how the requests
 * ended. Channel changes are checked against the offered keys and go through report(), which keeps
 * no local value; the server mention switch is written to the community store first, then
 * confirmed or put back. Both paths take an epoch ticket before they wait, so endFlows() silences
 * whatever finishes after it.
 */
#include "notifications/notification_preferences.h"

#include "account/auth_store.h"
#include "community/community_store.h"
#include "i18n/i18n.h"
#include "notifications/notification_api.h"

namespace zephrin {

using namespace Qt::StringLiterals;

NotificationPreferences::NotificationPreferences(Dependencies deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps)) {
    connect(&m_deps.community, &CommunityStore::membersChanged, this, [this] {
        ++m_mentionsRevision;
        emit mentionsRevisionChanged();
    });
}

QStringList NotificationPreferences::channelLevels() {
    return {u"Default"_s, u"AllMessages"_s, u"MentionsOnly"_s, u"Nothing"_s};
}

QStringList NotificationPreferences::muteDurations() {
    return {u"m15"_s, u"h1"_s, u"h8"_s, u"d1"_s, u"forever"_s, u"clear"_s};
}

// "h8" at 10:00 UTC adds 480 * 60 = 28,800 seconds and gives 18:00 UTC. "forever" is 52,560,000
// minutes, or 3,153,600,000 seconds, more than a signed 32-bit integer holds, so the table uses
// qint64.
std::optional<QDateTime> NotificationPreferences::mutedUntil(const QString& duration, const QDateTime& now) {
    static const QHash<QString, qint64> minutes{{u"m15"_s, 15},
                                                {u"h1"_s, 60},
                                                {u"h8"_s, 480},
                                                {u"d1"_s, 1440},
                                                {u"forever"_s, 100LL * 365 * 24 * 60}};
    const auto it = minutes.constFind(duration);
    if (it == minutes.constEnd())
        return std::nullopt;
    return now.toUTC().addSecs(*it * 60);
}

void NotificationPreferences::setChannelLevel(const QString& channelId, const QString& level) {
    if (!channelLevels().contains(level))
        return;
    report(m_deps.api.setChannelLevel(channelId, level), u"channelSidebar.notifications.success."_s + level,
           u"channelSidebar.notifications.failed"_s);
}

// "clear" passes the check and is sent without an end time. An unknown key would give nullopt as
// well, so it has to be turned away first.
void NotificationPreferences::muteChannel(const QString& channelId, const QString& duration) {
    if (!muteDurations().contains(duration))
        return;
    // The end of the mute counts from the click.
    report(m_deps.api.setChannelMute(channelId, mutedUntil(duration, m_deps.clock())),
           u"channelSidebar.muteSubmenu.success."_s + duration, u"channelSidebar.muteSubmenu.failed"_s);
}

// The keys are taken by value because they are read after the wait, when the caller's temporaries
// are gone.
QCoro::Task<> NotificationPreferences::report(QCoro::Task<ApiResult> request, QString successKey,
                                              QString failureKey) {
    const FlowEpoch::Ticket ticket = m_epoch.ticket();
    const ApiResult result = co_await std::move(request);
    if (!ticket.current())
        co_return;
    if (result)
        emit succeeded(m_deps.i18n.translate(successKey));
    else
        emit failed(m_deps.i18n.translate(failureKey));
}

// A user missing from the member list counts as enabled.
bool NotificationPreferences::serverMentionsEnabled(const QString& serverId) const {
    const QString userId = m_deps.auth.userId();
    for (const MemberRecord& member : m_deps.community.members(serverId)) {
        if (member.userId == userId)
            return member.mentionsEnabled;
    }
    return true;
}

// One save runs at a time, whichever server it is for. A second call meanwhile is dropped, so a
// rollback can't overwrite a newer choice.
void NotificationPreferences::setServerMentionsEnabled(const QString& serverId, bool enabled) {
    if (serverId.isEmpty() || !m_mentionsSaving.isEmpty())
        return;
    saveServerMentions(serverId, enabled);
}

QCoro::Task<> NotificationPreferences::saveServerMentions(QString serverId, bool enabled) {
    const FlowEpoch::Ticket ticket = m_epoch.ticket();
    const QString userId = m_deps.auth.userId();
    // Read before the store changes below; afterwards it could give the new value, and the
    // rollback would restore nothing.
    const bool previous = serverMentionsEnabled(serverId);
    m_deps.community.updateMemberMentionsEnabled(serverId, userId, enabled);
    setMentionsSaving(serverId);
    const ApiOutcome<bool> stored = co_await m_deps.api.setServerMentions(serverId, enabled);
    if (!ticket.current())
        co_return;
    setMentionsSaving({});
    if (stored) {
        // The service's answer replaces the value shown early, even where it differs from the one
        // asked for.
        m_deps.community.updateMemberMentionsEnabled(serverId, userId, stored.value());
        co_return;
    }
    m_deps.community.updateMemberMentionsEnabled(serverId, userId, previous);
    emit failed(m_deps.i18n.translate(u"settings.toast.serverMentionsFailed"_s));
}

void NotificationPreferences::setMentionsSaving(const QString& serverId) {
    if (m_mentionsSaving == serverId)
        return;
    m_mentionsSaving = serverId;
    emit mentionsSavingChanged();
}

// A save still waiting returns at its ticket check without clearing the mark, so it is cleared
// here; otherwise later saves would be turned away.
void NotificationPreferences::endFlows() {
    m_epoch.end();
    setMentionsSaving({});
}

} // namespace zephrin
