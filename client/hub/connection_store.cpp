/*
 * Stores connection status, latency and typing users, and signals views when a value is replaced.
 * The ping look is computed from status and latency on reading, so both setters also emit
 * pingChanged. Typing changes are made on a copy of the map and installed by replaceTyping().
 */
#include "hub/connection_store.h"

namespace zephrin {

namespace {
QVariantMap toVariant(const TypingEntry& entry) {
    return {{QStringLiteral("channelId"), entry.channelId},
            {QStringLiteral("userId"), entry.userId},
            {QStringLiteral("username"), entry.username},
            {QStringLiteral("displayName"), entry.displayName}};
}
} // namespace

void ConnectionStore::setStatus(ConnectionStatus status) {
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
    emit pingChanged();
}

void ConnectionStore::setLatency(std::optional<int> latencyMs) {
    if (m_latencyMs == latencyMs)
        return;
    m_latencyMs = latencyMs;
    emit latencyChanged();
    emit pingChanged();
}

void ConnectionStore::setTyping(const QString& scope, const TypingEntry& entry) {
    TypingMap next = m_typing;
    // Creates an empty list for a scope not seen before.
    QList<TypingEntry>& entries = next[scope];
    // Dropping the old entry first keeps one entry per user: with A and B typing, a new entry for
    // A leaves B, A.
    entries.removeIf([&](const TypingEntry& existing) { return existing.userId == entry.userId; });
    entries.append(entry);
    replaceTyping(std::move(next));
}

void ConnectionStore::clearTyping(const QString& scope, const QString& userId) {
    if (!m_typing.contains(scope))
        return;
    TypingMap next = m_typing;
    QList<TypingEntry>& entries = next[scope];
    // If the user was not typing there, the copy is thrown away and no signal goes out.
    if (entries.removeIf([&](const TypingEntry& existing) { return existing.userId == userId; }) == 0)
        return;
    // Empty scopes are dropped, so an empty map means that nobody is typing, which reset() relies
    // on.
    if (entries.isEmpty())
        next.remove(scope);
    replaceTyping(std::move(next));
}

void ConnectionStore::reset() {
    // The setters skip unchanged values, so resetting a fresh store emits nothing.
    setStatus(ConnectionStatus::Disconnected);
    setLatency(std::nullopt);
    if (!m_typing.isEmpty())
        replaceTyping({});
}

void ConnectionStore::replaceTyping(TypingMap typing) {
    m_typing = std::move(typing);
    emit typingChanged();
}

QVariantList ConnectionStore::typingList(const QString& scope) const {
    QVariantList list;
    // An unknown scope yields an empty list.
    for (const TypingEntry& entry : m_typing.value(scope))
        list.append(toVariant(entry));
    return list;
}

QVariantMap ConnectionStore::typingVariant() const {
    QVariantMap map;
    for (auto it = m_typing.cbegin(); it != m_typing.cend(); ++it)
        map.insert(it.key(), typingList(it.key()));
    return map;
}

} // namespace zephrin
