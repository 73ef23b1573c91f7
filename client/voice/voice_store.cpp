/*
 * Keeps the rosters of voice rooms and the state of one voice session, and signals a change only
 * after comparing new values with old ones. Session-level calls change the live list first and
 * then the active room's roster, while room-level calls touch a roster alone. Roster writes meet
 * in setRoster, except for clearing, and the per-room signals also raise one shared revision. The
 * list helpers work on copies, so stored lists stay as they were until setLiveList or setRoster
 * has compared them.
 */
#include "voice/voice_store.h"

#include <algorithm>

namespace zephrin {

using namespace Qt::StringLiterals;

namespace {

using Participants = QList<VoiceParticipant>;

Participants withoutUser(Participants list, const QString& userId) {
    list.removeIf([&](const VoiceParticipant& p) { return p.userId == userId; });
    return list;
}

// Removing before appending keeps one entry per user and moves him to the end: [a, b] with a new a
// becomes [b, a]. upsertInRoster differs, as it keeps his place.
Participants withLast(Participants list, const VoiceParticipant& participant) {
    list = withoutUser(std::move(list), participant.userId);
    list.append(participant);
    return list;
}

// A user who is not in the list is not added; the list then only passes through the normaliser.
Participants patched(Participants list, const QString& userId, const VoiceParticipantPatch& patch) {
    for (VoiceParticipant& p : list) {
        if (p.userId == userId)
            patch.applyTo(p);
    }
    return normalizedParticipants(std::move(list));
}

} // namespace

VoiceStore::VoiceStore(QObject* parent)
    : QObject(parent) {
    // Connected here, ahead of outside listeners, so with direct connections the revision is
    // already raised when they hear of a room's change.
    const auto bump = [this] {
        ++m_rosterRevision;
        emit rostersChanged();
    };
    connect(this, &VoiceStore::channelParticipantsChanged, this, bump);
    connect(this, &VoiceStore::conversationParticipantsChanged, this, bump);
}

QString VoiceStore::activeRoomId() const {
    if (m_activeScope == kChannelScope)
        return m_activeChannelId;
    if (m_activeScope == kConversationScope)
        return m_activeConversationId;
    return {};
}

// The pointer leads into the live list itself and holds only until that list next changes. Null
// means the user is not in it.
const VoiceParticipant* VoiceStore::participant(const QString& userId) const {
    for (const VoiceParticipant& p : m_participants) {
        if (p.userId == userId)
            return &p;
    }
    return nullptr;
}

QString VoiceStore::knownAvatarUrl(const QString& userId) const {
    // A hit is never empty, so a null result can stand for "not found" and entries without an
    // avatar are passed over.
    const auto avatarIn = [&](const Participants& list) {
        for (const VoiceParticipant& p : list) {
            if (p.userId == userId && !p.avatarUrl.isEmpty())
                return p.avatarUrl;
        }
        return QString();
    };
    if (QString avatar = avatarIn(m_participants); !avatar.isNull())
        return avatar;
    // The live list has had its turn, so rosters only fill the gap. Hash order is unspecified: if
    // rosters hold different avatars for the user, which one is returned is not fixed.
    for (const RosterMap* map : {&m_channelParticipants, &m_conversationParticipants}) {
        for (const Participants& list : *map) {
            if (QString avatar = avatarIn(list); !avatar.isNull())
                return avatar;
        }
    }
    return {};
}

// --- the session and its live list ---

void VoiceStore::setSession(const QString& scope, const QString& channelId, const QString& conversationId) {
    // All three fields are written before the one signal, so a listener never reads the new scope
    // with the old room's id.
    if (m_activeScope == scope && m_activeChannelId == channelId && m_activeConversationId == conversationId)
        return;
    m_activeScope = scope;
    m_activeChannelId = channelId;
    m_activeConversationId = conversationId;
    emit sessionChanged();
}

void VoiceStore::setActiveChannel(const QString& channelId) {
    // The other kind's id is cleared in the same call, so at most one of the two ids is set. An
    // empty id gives a null scope, which the other methods take as having no session.
    setSession(channelId.isEmpty() ? QString() : QString(kChannelScope), channelId, {});
}

void VoiceStore::setActiveConversation(const QString& conversationId) {
    setSession(conversationId.isEmpty() ? QString() : QString(kConversationScope), {}, conversationId);
}

// The comparison respects order, so going from [a, b] to [b, a] counts as a change and is
// signalled.
void VoiceStore::setLiveList(Participants list) {
    if (m_participants == list)
        return;
    m_participants = std::move(list);
    emit participantsChanged();
}

void VoiceStore::setParticipants(const Participants& participants) {
    Participants list = normalizedParticipants(participants);
    // The live list is announced before the roster is written, so a listener to
    // participantsChanged can still read the old roster.
    setLiveList(list);
    if (!m_activeScope.isEmpty())
        setRoster(m_activeScope, activeRoomId(), std::move(list));
}

void VoiceStore::addParticipant(const VoiceParticipant& participant) {
    const Participants normal = normalizedParticipants({participant});
    // The normaliser may leave nothing of the entry; then neither list is touched.
    if (normal.isEmpty())
        return;
    setLiveList(withLast(m_participants, normal.first()));
    if (!m_activeScope.isEmpty())
        setRoster(m_activeScope, activeRoomId(),
                  withLast(rosters(m_activeScope).value(activeRoomId()), normal.first()));
}

void VoiceStore::removeParticipant(const QString& userId) {
    setLiveList(withoutUser(m_participants, userId));
    // The scope is checked first because rosters() answers a null scope with the channel map.
    if (!m_activeScope.isEmpty())
        removeFromRoster(m_activeScope, activeRoomId(), userId);
    QList<VoiceScreenShare> shares = m_screenShares;
    shares.removeIf([&](const VoiceScreenShare& share) { return share.userId == userId; });
    assign(m_screenShares, shares, &VoiceStore::screenSharesChanged);
    // Comes after the share list is updated, so listeners to the end of watching no longer find
    // the user's share.
    if (m_activeScreenShareUserId == userId)
        setActiveScreenShare({});
}

void VoiceStore::updateParticipant(const QString& userId, const VoiceParticipantPatch& patch) {
    setLiveList(patched(m_participants, userId, patch));
    if (m_activeScope.isEmpty())
        return;
    const RosterMap& map = rosters(m_activeScope);
    const auto roster = map.constFind(activeRoomId());
    // The patched copy is complete before setRoster inserts into the map, so the iterator is not
    // used once the insertion may have invalidated it.
    setRoster(m_activeScope, activeRoomId(),
              roster == map.cend() ? m_participants : patched(*roster, userId, patch));
}

void VoiceStore::updateUserProfile(const QString& userId, const std::optional<QString>& displayName,
                                   const std::optional<QString>& avatarUrl) {
    // The two fields are treated differently: an empty name is dropped from the patch, while the
    // avatar is passed on as given, even when empty.
    VoiceParticipantPatch patch;
    if (displayName && !displayName->isEmpty())
        patch.displayName = displayName;
    patch.avatarUrl = avatarUrl;
    setLiveList(patched(m_participants, userId, patch));
    for (const QString& scope : {QString(kChannelScope), QString(kConversationScope)}) {
        // A copy, since setRoster inserts into the stored map during the loop. The insertion
        // detaches the stored map and leaves these iterators valid.
        const RosterMap map = rosters(scope);
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            setRoster(scope, it.key(), patched(it.value(), userId, patch));
    }
    // From here on only the name matters, because the avatar is not carried into the screen
    // shares.
    if (!patch.displayName)
        return;
    QList<VoiceScreenShare> shares = m_screenShares;
    for (VoiceScreenShare& share : shares) {
        if (share.userId == userId)
            share.displayName = *patch.displayName;
    }
    assign(m_screenShares, shares, &VoiceStore::screenSharesChanged);
}

// --- the rooms' rosters ---

VoiceStore::RosterMap& VoiceStore::rosters(const QString& scope) {
    // Every scope other than the conversation one, null included, gets the channel map, so callers
    // using the session's scope must first check that there is one.
    return scope == kConversationScope ? m_conversationParticipants : m_channelParticipants;
}

void VoiceStore::setRoster(const QString& scope, const QString& roomId, Participants list) {
    RosterMap& map = rosters(scope);
    const auto existing = map.constFind(roomId);
    // A room without an entry differs from one with an empty list: the first empty list for a room
    // is stored and announced, a second one is not.
    if (existing != map.cend() && *existing == list)
        return;
    map.insert(roomId, std::move(list));
    if (scope == kConversationScope)
        emit conversationParticipantsChanged(roomId);
    else
        emit channelParticipantsChanged(roomId);
}

void VoiceStore::upsertInRoster(const QString& scope, const QString& roomId,
                                const VoiceParticipant& participant) {
    const Participants normal = normalizedParticipants({participant});
    if (normal.isEmpty())
        return;
    // For [a, b] and a new a, the list is briefly [a, b, a] before normalising brings it back to
    // one entry per user, with a still first.
    Participants list = rosters(scope).value(roomId);
    list.append(normal.first()); // the normaliser keeps an existing entry's place
    setRoster(scope, roomId, normalizedParticipants(std::move(list)));
}

void VoiceStore::removeFromRoster(const QString& scope, const QString& roomId, const QString& userId) {
    const RosterMap& map = rosters(scope);
    const auto roster = map.constFind(roomId);
    // Without this check, a removal from an unknown room would store an empty roster and announce
    // it. When the last person leaves a known room, its key stays with an empty list.
    if (roster != map.cend())
        setRoster(scope, roomId, withoutUser(*roster, userId));
}

void VoiceStore::clearRosters(const QString& scope) {
    // The ids are taken before clearing because the signals need them. Signalling comes after, so
    // a listener to any of these rooms reads an empty roster; the revision rises once per room.
    const QStringList rooms = rosters(scope).keys();
    rosters(scope).clear();
    for (const QString& id : rooms) {
        if (scope == kConversationScope)
            emit conversationParticipantsChanged(id);
        else
            emit channelParticipantsChanged(id);
    }
}

// The id list decides what is written: rooms outside it keep their rosters, and map entries for
// unlisted rooms are ignored.
void VoiceStore::setChannelParticipantsSnapshot(const QStringList& channelIds, const RosterMap& byChannel) {
    for (const QString& id : channelIds)
        setRoster(kChannelScope, id, normalizedParticipants(byChannel.value(id)));
}

void VoiceStore::setConversationParticipantsSnapshot(const QStringList& conversationIds,
                                                     const RosterMap& byConversation) {
    for (const QString& id : conversationIds)
        setRoster(kConversationScope, id, normalizedParticipants(byConversation.value(id)));
}

void VoiceStore::upsertChannelParticipant(const QString& channelId, const VoiceParticipant& participant) {
    upsertInRoster(kChannelScope, channelId, participant);
}

void VoiceStore::removeChannelParticipant(const QString& channelId, const QString& userId) {
    removeFromRoster(kChannelScope, channelId, userId);
}

void VoiceStore::upsertConversationParticipant(const QString& conversationId,
                                               const VoiceParticipant& participant) {
    upsertInRoster(kConversationScope, conversationId, participant);
}

void VoiceStore::removeConversationParticipant(const QString& conversationId, const QString& userId) {
    removeFromRoster(kConversationScope, conversationId, userId);
}

// --- the microphone and the connection ---

void VoiceStore::setMuted(bool muted) {
    assign(m_isMuted, muted, &VoiceStore::mutedChanged);
}

void VoiceStore::setSessionPublishCapabilities(const VoicePublishCapabilities& capabilities) {
    assign(m_capabilities, capabilities, &VoiceStore::publishCapabilitiesChanged);
}

// Held apart from m_isMuted; neither setter changes the other value.
void VoiceStore::setManualMutePreference(bool muted) {
    assign(m_manualMutePreference, muted, &VoiceStore::manualMutePreferenceChanged);
}

void VoiceStore::setPushToTalkPressed(bool pressed) {
    assign(m_pushToTalkPressed, pressed, &VoiceStore::pushToTalkPressedChanged);
}

void VoiceStore::setDeafened(bool deafened) {
    assign(m_isDeafened, deafened, &VoiceStore::deafenedChanged);
}

void VoiceStore::setConnecting(bool connecting) {
    assign(m_connecting, connecting, &VoiceStore::connectingChanged);
}

void VoiceStore::setConnectionQuality(ConnectionQuality quality) {
    // Stored as its name, the form the property hands out, so the comparison is between names.
    assign(m_connectionQuality, connectionQualityName(quality), &VoiceStore::connectionQualityChanged);
}

// --- screen shares and cameras ---

void VoiceStore::setScreenShares(const QList<VoiceScreenShare>& shares) {
    assign(m_screenShares, shares, &VoiceStore::screenSharesChanged);
    // Checked after the new list is stored. When nobody is being watched, the clearing below
    // changes nothing and sends no signal.
    const bool watchedStillThere =
        std::any_of(shares.cbegin(), shares.cend(),
                    [&](const VoiceScreenShare& s) { return s.userId == m_activeScreenShareUserId; });
    if (!watchedStillThere)
        setActiveScreenShare({});
}

void VoiceStore::setActiveScreenShare(const QString& userId) {
    assign(m_activeScreenShareUserId, userId, &VoiceStore::activeScreenShareChanged);
}

void VoiceStore::setScreenShareStarting(bool starting) {
    assign(m_screenShareStarting, starting, &VoiceStore::screenShareStartingChanged);
}

// True means the preferences were accepted, not that they differed; setting the same ones again
// returns true without a signal.
bool VoiceStore::setScreenSharePreferences(const ScreenSharePreferences& preferences) {
    if (!preferences.isValid())
        return false;
    assign(m_screenSharePreferences, preferences, &VoiceStore::screenSharePreferencesChanged);
    return true;
}

void VoiceStore::setCameraTracks(const QList<VoiceCameraTile>& tiles) {
    assign(m_cameraTracks, tiles, &VoiceStore::cameraTracksChanged);
    // This works one way only: a missing local tile turns the camera state off, but a present one
    // does not turn it on.
    if (std::none_of(tiles.cbegin(), tiles.cend(), [](const VoiceCameraTile& tile) { return tile.isLocal; }))
        setLocalCameraEnabled(false);
}

void VoiceStore::setLocalCameraEnabled(bool enabled) {
    assign(m_localCameraEnabled, enabled, &VoiceStore::localCameraEnabledChanged);
}

void VoiceStore::setCameraStarting(bool starting) {
    assign(m_cameraStarting, starting, &VoiceStore::cameraStartingChanged);
}

// --- resets ---

void VoiceStore::resetConnection() {
    // The scope goes first, so that emptying the live list leaves the rosters alone.
    setSession({}, {}, {});
    setLiveList({});
    // Each setter signals at once, so listeners hear of the session's end first and may still read
    // old microphone, share and camera values until the later calls have run.
    setMuted(false);
    setSessionPublishCapabilities({});
    setManualMutePreference(false);
    setPushToTalkPressed(false);
    setDeafened(false);
    setConnecting(false);
    setConnectionQuality(ConnectionQuality::Unknown);
    setScreenShares({});
    setActiveScreenShare({});
    setScreenShareStarting(false);
    setScreenSharePreferences({});
    setCameraTracks({});
    setLocalCameraEnabled(false);
    setCameraStarting(false);
}

// The rosters outlive resetConnection, so they are cleared here, and their signals arrive when no
// session is active any more.
void VoiceStore::resetAll() {
    resetConnection();
    clearRosters(kChannelScope);
    clearRosters(kConversationScope);
}

} // namespace zephrin
