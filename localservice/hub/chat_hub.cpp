/*
 * Keeps track of hub connections and their groups, and sends events to the connections that should
 * hear them. createPeer registers a connection by its token, the handshake puts it in its user's
 * group, and later invocations join or leave further groups if HubGroupAccess allows it.
 * Membership is stored twice, in m_groups and in the peer's own set, and both must change
 * together. Announcements turn group names into a set of peers and send each of them a prepared
 * frame.
 */
#include "hub/chat_hub.h"

#include "core/logging.h"
#include "hub/hub_frames.h"
#include "hub/hub_group_access.h"

#include <QUuid>

namespace {
QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Every client method takes exactly one id; anything else is a faulty call.
std::optional<QString> singleId(const QJsonArray& arguments) {
    if (arguments.size() != 1 || !arguments.at(0).isString() || arguments.at(0).toString().isEmpty())
        return std::nullopt;
    return arguments.at(0).toString();
}
} // namespace

ChatHub::ChatHub(const HubGroupAccess& access, HubTimings timings, QObject* parent)
    : QObject(parent)
    , m_access(access)
    , m_timings(timings) {}

// Cuts the signals first, so that a peer closing during teardown cannot call onClosed on a hub
// whose members are being destroyed.
ChatHub::~ChatHub() {
    for (const QPointer<HubPeer>& peer : std::as_const(m_peers)) {
        if (peer)
            peer->disconnect(this);
    }
}

HubPeer* ChatHub::createPeer(const HubIdentity& identity) {
    // The token is a dashed UUID of 36 characters plus one of 32 without dashes, 68 in all. It is
    // separate from the connection id, which is the one written to the log.
    auto* peer = new HubPeer(newId(), newId() + newId().remove(QLatin1Char('-')), identity, m_timings, this);
    // Registered before the handshake, so that peerByToken can already find the connection while
    // it is being set up.
    m_peers.insert(peer->connectionToken(), peer);
    connect(peer, &HubPeer::handshakeCompleted, this, [this, peer] { onHandshake(peer); });
    connect(peer, &HubPeer::invoked, this,
            [this, peer](const QString& id, const QString& target, const QJsonArray& arguments) {
                onInvocation(peer, id, target, arguments);
            });
    connect(peer, &HubPeer::closed, this, [this, peer] { onClosed(peer); });
    return peer;
}

// Gives null for an unknown token and also for a peer that has already been destroyed.
HubPeer* ChatHub::peerByToken(const QString& connectionToken) const {
    return m_peers.value(connectionToken).data();
}

void ChatHub::onHandshake(HubPeer* peer) {
    qCInfo(lcHub) << "connection" << peer->connectionId() << "of" << peer->identity().username << "open over"
                  << (peer->transport() == HubPeer::Transport::WebSockets ? "WebSockets" : "long polling");
    // Every connection hears what concerns its own user.
    const QString group = hubGroups::user(peer->identity().userId);
    // Both sides of the membership are recorded: m_groups for sending, the peer's own set so that
    // onClosed knows where to remove it.
    peer->groups().insert(group);
    m_groups[group].insert(peer);
}

void ChatHub::onClosed(HubPeer* peer) {
    // The peer's set is only read in this loop and cleared afterwards, since changing it here
    // would disturb the iteration.
    for (const QString& group : std::as_const(peer->groups())) {
        auto members = m_groups.find(group);
        if (members == m_groups.end())
            continue;
        members->remove(peer);
        // Groups without members are erased, so m_groups holds no entries for groups that nobody
        // is in.
        if (members->isEmpty())
            m_groups.erase(members);
    }
    peer->groups().clear();
    m_peers.remove(peer->connectionToken());
    qCInfo(lcHub) << "connection" << peer->connectionId() << "closed";
    // This runs inside the peer's own closed signal, and callers further up may still be using the
    // peer, so deletion waits for the event loop.
    peer->deleteLater();
}

void ChatHub::complete(HubPeer* peer, const QString& invocationId, const QString& error) {
    if (invocationId.isEmpty())
        return; // sent without expecting an answer
    // An empty error means success and is answered with a completion that carries no result.
    peer->send(error.isEmpty() ? hubFrames::completion(invocationId, QJsonValue::Undefined)
                               : hubFrames::completionError(invocationId, error));
}

void ChatHub::onInvocation(HubPeer* peer, const QString& invocationId, const QString& target,
                           const QJsonArray& arguments) {
    const QString& userId = peer->identity().userId;
    // Ping needs no id, so it is answered before the argument check.
    if (target == QLatin1String("Ping")) {
        complete(peer, invocationId);
        return;
    }

    const std::optional<QString> id = singleId(arguments);
    if (!id) {
        complete(peer, invocationId, QStringLiteral("'%1' takes one id.").arg(target));
        return;
    }

    // Stays empty for the leave calls, so leaving a group the peer was never in is also reported
    // as success.
    QString error;
    if (target == QLatin1String("JoinServer"))
        error = join(peer, hubGroups::server(*id), m_access.mayJoinServer(userId, *id));
    else if (target == QLatin1String("JoinChannel"))
        error = join(peer, hubGroups::channel(*id), m_access.mayJoinChannel(userId, *id));
    else if (target == QLatin1String("JoinConversation"))
        error = join(peer, hubGroups::conversation(*id), m_access.mayJoinConversation(userId, *id));
    else if (target == QLatin1String("LeaveServer"))
        leave(peer, hubGroups::server(*id));
    else if (target == QLatin1String("LeaveChannel"))
        leave(peer, hubGroups::channel(*id));
    else if (target == QLatin1String("LeaveConversation"))
        leave(peer, hubGroups::conversation(*id));
    else if (target == QLatin1String("StartTyping")) {
        // Typing asks for access, not membership: a peer that has not joined the channel's group
        // can still announce it.
        if (m_access.mayJoinChannel(userId, *id))
            typing(peer, "TypingStarted", "channelId", *id, hubGroups::channel(*id));
        else
            error = QStringLiteral("You cannot type in this channel.");
    } else if (target == QLatin1String("StartConversationTyping")) {
        if (m_access.mayJoinConversation(userId, *id))
            typing(peer, "ConversationTypingStarted", "conversationId", *id, hubGroups::conversation(*id));
        else
            error = QStringLiteral("You cannot type in this conversation.");
    } else
        error = QStringLiteral("Unknown hub method '%1'.").arg(target);

    if (peer->isClosed())
        return; // dropped by a test control mid-call: no answer, as on a broken network
    complete(peer, invocationId, error);
}

// Returns the error text for the caller, empty on success. Joining again changes no membership,
// but it adds another log entry and counts towards the countdown below.
QString ChatHub::join(HubPeer* peer, const QString& group, bool allowed) {
    if (!allowed) {
        m_groupLog[peer->identity().userId].append({peer->connectionId(), QStringLiteral("refused"), group});
        return QStringLiteral("You cannot join this group.");
    }
    peer->groups().insert(group);
    m_groups[group].insert(peer);
    const QString& userId = peer->identity().userId;
    m_groupLog[userId].append({peer->connectionId(), QStringLiteral("join"), group});

    auto countdown = m_dropAfterJoins.find(userId);
    // With a count of 2, the first join leaves 1 and the second reaches 0 and drops the user. A
    // count of 0 or less drops at the first join. Refused joins have returned above and do not
    // count, while joins from all of the user's connections do.
    if (countdown != m_dropAfterJoins.end() && --countdown.value() <= 0) {
        // Erased before the drop, so the countdown fires once and the iterator is not used after
        // dropUser has run. The drop includes the joining peer itself, which is why onInvocation
        // checks isClosed before answering.
        m_dropAfterJoins.erase(countdown);
        dropUser(userId);
    }
    return {};
}

// Needs no permission, and leaving a group twice does no harm beyond a second log entry.
void ChatHub::leave(HubPeer* peer, const QString& group) {
    peer->groups().remove(group);
    auto members = m_groups.find(group);
    if (members != m_groups.end()) {
        members->remove(peer);
        if (members->isEmpty())
            m_groups.erase(members);
    }
    m_groupLog[peer->identity().userId].append({peer->connectionId(), QStringLiteral("leave"), group});
}

void ChatHub::typing(HubPeer* peer, const QString& event, const QString& scopeField, const QString& scopeId,
                     const QString& group) {
    const HubIdentity& who = peer->identity();
    const QJsonObject payload{{scopeField, scopeId},
                              {"userId", who.userId},
                              {"username", who.username},
                              {"displayName", who.displayName}};
    // Only the connection that is typing is left out; the same user's other connections in the
    // group still receive the event.
    sendToGroups({group}, hubFrames::invocation(event, {payload}), peer);
}

void ChatHub::announce(const QString& event, const QStringList& groups, const QJsonObject& payload) {
    qCDebug(lcHub).noquote() << event << "to" << groups.join(QLatin1Char(','));
    sendToGroups(groups, hubFrames::invocation(event, {payload}));
}

void ChatHub::announceEach(const QString& event, const QStringList& groups,
                           const PayloadForUser& payloadFor) {
    // Peers are gathered by user first, so the callback runs once per user. With two users, one of
    // them on two connections, it is called twice and up to three frames are sent.
    QHash<QString, QList<HubPeer*>> byUser;
    for (HubPeer* peer : membersOf(groups))
        byUser[peer->identity().userId].append(peer);
    qCDebug(lcHub).noquote() << event << "to each of" << byUser.size() << "user(s) in"
                             << groups.join(QLatin1Char(','));
    for (auto it = byUser.cbegin(); it != byUser.cend(); ++it) {
        const std::optional<QJsonObject> payload = payloadFor(it.key());
        if (!payload)
            continue;
        const QByteArray frame = hubFrames::invocation(event, {*payload});
        for (HubPeer* peer : it.value())
            peer->send(frame);
    }
}

// The array is used as the event's whole argument list, whereas announce wraps its payload as a
// single argument.
void ChatHub::sendRaw(const QString& userId, const QString& event, const QJsonArray& arguments) {
    sendToGroups({hubGroups::user(userId)}, hubFrames::invocation(event, arguments));
}

QSet<HubPeer*> ChatHub::membersOf(const QStringList& groups) const {
    // A connection in several of the groups hears the event once.
    QSet<HubPeer*> members;
    // value() gives an empty set for a group nobody has joined and does not create an entry for
    // it.
    for (const QString& group : groups)
        members.unite(m_groups.value(group));
    return members;
}

void ChatHub::sendToGroups(const QStringList& groups, const QByteArray& frame, const HubPeer* except) {
    // A set of its own, so a membership change while sending does not disturb the loop.
    QSet<HubPeer*> targets = membersOf(groups);
    // The cast only fits the set's key type; the pointer is compared, not followed. A null except
    // removes nothing.
    targets.remove(const_cast<HubPeer*>(except));
    for (HubPeer* peer : std::as_const(targets))
        peer->send(frame);
}

int ChatHub::dropUser(const QString& userId) {
    // Collected first and dropped afterwards, because a closing peer is removed from m_peers by
    // onClosed, which would break a loop over it. The QPointers are checked again in case one drop
    // destroys another victim.
    QList<QPointer<HubPeer>> victims;
    for (const QPointer<HubPeer>& peer : std::as_const(m_peers)) {
        if (peer && !peer->isClosed() && peer->identity().userId == userId)
            victims.append(peer);
    }
    for (const QPointer<HubPeer>& peer : victims) {
        if (peer)
            peer->drop();
    }
    qCInfo(lcHub) << "dropped" << victims.size() << "connection(s) on request";
    return int(victims.size());
}

// A new count replaces one still running for the same user.
void ChatHub::dropUserAfterJoins(const QString& userId, int afterJoins) {
    m_dropAfterJoins.insert(userId, afterJoins);
}

int ChatHub::openConnectionCount(const QString& userId) const {
    int count = 0;
    for (const QPointer<HubPeer>& peer : m_peers) {
        // A peer without a transport has been created but is not connected yet, so it is not
        // counted here, although dropUser does drop it.
        if (peer && !peer->isClosed() && peer->transport() != HubPeer::Transport::None &&
            peer->identity().userId == userId)
            ++count;
    }
    return count;
}
