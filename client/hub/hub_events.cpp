/*
 * Translates pushed hub events into calls on the stores, the server loader and the group
 * membership. handle takes the first argument as the payload and picks a method by event name;
 * that method returns without effect when an id it needs is missing. Server events ask for a
 * reload or, when the user has lost the server, end in removeServerLocally, while member, voice
 * and profile events update the stores directly. The signed-in user's id is read from the auth
 * store when an event needs it, so there is no copy to keep in step.
 */
#include "hub/hub_events.h"

#include "core/logging.h"
#include "core/realtime.h"
#include "net/auth_store.h"
#include "state/community_loader.h"
#include "state/community_store.h"
#include "voice/voice_store.h"

namespace zephrin {

using namespace Qt::StringLiterals;

namespace {

// A field of the wrong type reads the same as a missing one: {"serverId": 5} gives an empty
// string, which the id checks below turn away.
QString text(const QJsonObject& payload, QLatin1StringView key) {
    const QJsonValue value = payload.value(key);
    return value.isString() ? value.toString() : QString();
}

// Present-and-string, so an update without the field keeps what is stored.
std::optional<QString> optionalText(const QJsonObject& payload, QLatin1StringView key) {
    const QJsonValue value = payload.value(key);
    if (value.isString())
        return value.toString();
    return std::nullopt;
}

} // namespace

HubEvents::HubEvents(Dependencies deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps)) {}

// Each name needs a branch in handle with exactly the same spelling, because handle compares with
// regard to case and ignores a name it does not know. The list is built on the first call and
// shared afterwards.
const QStringList& HubEvents::eventNames() {
    static const QStringList names{
        u"ChannelLayoutChanged"_s,
        u"ServerRolesChanged"_s,
        u"ServerMembersChanged"_s,
        u"ServerUpdated"_s,
        u"ServerRemoved"_s,
        u"ServerBanStateChanged"_s,
        u"ServerMuteStateChanged"_s,
        u"ServerTextMuteStateChanged"_s,
        u"ServerTimeoutStateChanged"_s,
        u"VoiceStateChanged"_s,
        u"ConversationVoiceStateChanged"_s,
        u"PresenceChanged"_s,
        u"FriendPresenceChanged"_s,
        u"UserProfileUpdated"_s,
        u"PlatformAccessRevoked"_s,
    };
    return names;
}

QString HubEvents::userId() const {
    return m_deps.auth.userId();
}

void HubEvents::handle(const QString& event, const QJsonArray& arguments) {
    const QJsonObject payload = arguments.isEmpty() ? QJsonObject() : arguments.first().toObject();
    if (event == u"ChannelLayoutChanged" || event == u"ServerRolesChanged" ||
        event == u"ServerMembersChanged" || event == u"ServerUpdated" || event == u"ServerRemoved" ||
        event == u"ServerBanStateChanged")
        onServerSignal(event, payload);
    else if (event == u"ServerMuteStateChanged" || event == u"ServerTextMuteStateChanged" ||
             event == u"ServerTimeoutStateChanged")
        onMemberState(event, payload);
    else if (event == u"VoiceStateChanged")
        onVoiceState(payload, false);
    else if (event == u"ConversationVoiceStateChanged")
        onVoiceState(payload, true);
    else if (event == u"PresenceChanged" || event == u"FriendPresenceChanged") {
        // The friends list takes its half of FriendPresenceChanged once it exists.
        const QString user = text(payload, "userId"_L1);
        // A missing status still goes through, as an empty string; only a missing user stops the
        // update.
        if (!user.isEmpty())
            m_deps.community.updateMemberStatus(user, text(payload, "status"_L1));
    } else if (event == u"UserProfileUpdated")
        onProfileUpdated(payload);
    else if (event == u"PlatformAccessRevoked") {
        qCInfo(lcHub) << "platform access revoked; signing out";
        if (m_deps.signOut)
            m_deps.signOut();
    }
}

void HubEvents::onServerSignal(const QString& event, const QJsonObject& payload) {
    const QString serverId = text(payload, "serverId"_L1);
    if (serverId.isEmpty())
        return;
    if (event == u"ServerRemoved") {
        removeServerLocally(serverId);
        return;
    }
    // The check that userId() is not empty matters while nobody is signed in: a payload without a
    // userId would otherwise match, empty against empty. isActive must be a boolean true, so a
    // lifted ban or a payload without the field changes nothing.
    if (event == u"ServerBanStateChanged") {
        // Only the user's own, active ban takes the server away.
        if (text(payload, "userId"_L1) == userId() && !userId().isEmpty() &&
            payload.value("isActive"_L1).toBool(false))
            removeServerLocally(serverId);
        return;
    }
    // The four remaining events use nothing of the payload but serverId; the whole server is
    // reloaded whichever part changed.
    m_deps.loader.reloadServer(serverId);
}

void HubEvents::onMemberState(const QString& event, const QJsonObject& payload) {
    const QString serverId = text(payload, "serverId"_L1);
    if (serverId.isEmpty())
        return;
    const QString me = userId();
    // Both mute events are applied to the signed-in user without reading a userId from the
    // payload. A missing or non-boolean flag counts as not muted.
    if (event == u"ServerMuteStateChanged") {
        if (!me.isEmpty())
            m_deps.community.updateMemberMute(serverId, me, payload.value("isMuted"_L1).toBool());
        // The voice session applies the server mute to the microphone once it exists.
    } else if (event == u"ServerTextMuteStateChanged") {
        if (!me.isEmpty())
            m_deps.community.updateMemberTextMute(serverId, me, payload.value("isTextMuted"_L1).toBool());
    } else {
        // A timeout names its member, so it may concern somebody else. A null or missing
        // timedOutUntil is passed on as an empty string.
        const QString user = text(payload, "userId"_L1);
        if (!user.isEmpty())
            m_deps.community.updateMemberTimeout(serverId, user, text(payload, "timedOutUntil"_L1));
    }
}

// Keeps two views in step: the participants filed under the room's id, which change for any room,
// and the store's current participants, which change only when the event is about the active room.
void HubEvents::onVoiceState(const QJsonObject& payload, bool conversation) {
    const QString scopeId = text(payload, conversation ? "conversationId"_L1 : "channelId"_L1);
    const QString user = text(payload, "userId"_L1);
    if (scopeId.isEmpty() || user.isEmpty())
        return;
    VoiceStore& voice = m_deps.voice;
    // scopeId is known to be non-empty here, so an empty active id cannot match.
    const bool inThatRoom =
        conversation ? voice.activeScope() == u"conversation" && voice.activeConversationId() == scopeId
                     : voice.activeChannelId() == scopeId;
    if (text(payload, "action"_L1) == u"joined") {
        const VoiceParticipant participant = VoiceParticipant::fromServiceJson(payload);
        if (conversation)
            voice.upsertConversationParticipant(scopeId, participant);
        else
            voice.upsertChannelParticipant(scopeId, participant);
        if (inThatRoom)
            voice.addParticipant(participant);
        return;
    }
    // Any action other than "joined", a missing one included, is handled as leaving.
    if (conversation)
        voice.removeConversationParticipant(scopeId, user);
    else
        voice.removeChannelParticipant(scopeId, user);
    if (inThatRoom)
        voice.removeParticipant(user);
}

// An empty optional stands for a field that was not sent, which is different from a cleared one.
// For example {"userId": "u1", "displayName": "Ann", "avatarUrl": null} gives the display name
// "Ann", an avatarUrl holding a null QString, and no username.
void HubEvents::onProfileUpdated(const QJsonObject& payload) {
    const QString user = text(payload, "userId"_L1);
    if (user.isEmpty())
        return;
    const std::optional<QString> displayName = optionalText(payload, "displayName"_L1);
    const QJsonValue avatar = payload.value("avatarUrl"_L1);
    const std::optional<QString> avatarUrl =
        avatar.isString() ? std::optional(avatar.toString())
                          : (avatar.isNull() ? std::optional(QString()) : std::nullopt);
    const std::optional<QString> username = optionalText(payload, "username"_L1);

    if (user == userId()) {
        QJsonObject patch;
        if (displayName)
            patch.insert("displayName"_L1, *displayName);
        // The null QString made above turns back into JSON null, so the patch says that the avatar
        // was cleared instead of leaving the key out.
        if (avatarUrl)
            patch.insert("avatarUrl"_L1, avatarUrl->isNull() ? QJsonValue() : QJsonValue(*avatarUrl));
        if (username)
            patch.insert("username"_L1, *username);
        m_deps.auth.updateUser(patch);
    }
    m_deps.community.updateMemberProfile(user, {displayName, avatarUrl, username});
    // Message authors, friends and conversations take the change once their stores exist.
    m_deps.voice.updateUserProfile(user, displayName, avatarUrl);
}

void HubEvents::removeServerLocally(const QString& serverId) {
    CommunityStore& store = m_deps.community;
    // The channel ids are collected while the store still holds the server, because they decide
    // whether the active channel belongs to it. removeServer therefore has to stay the last step.
    QSet<QString> channels;
    for (const ChannelRecord& channel : store.channels(serverId))
        channels.insert(channel.id);
    // Leaving the voice room of that server comes first here once voice sessions exist.
    if (!store.activeChannelId().isEmpty() && channels.contains(store.activeChannelId()))
        m_deps.groups.leaveChannel(store.activeChannelId());
    m_deps.groups.leaveServer(serverId);
    store.removeServer(serverId);
}

} // namespace zephrin
