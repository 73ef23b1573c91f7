#pragma once

#include "hub/connection_status.h"

#include <QMap>
#include <QObject>
#include <QVariant>
#include <optional>

namespace zephrin {

struct TypingEntry {
    QString channelId; // the scope: a channel id or a conversation id
    QString userId;
    QString username;
    QString displayName;

    bool operator==(const TypingEntry&) const = default;
};

// The hub connection as the views see it: its status, the last measured latency and who is
// typing where. Actions replace whole values.
class ConnectionStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString status READ statusText NOTIFY statusChanged)
    Q_PROPERTY(QVariant latencyMs READ latencyVariant NOTIFY latencyChanged)
    Q_PROPERTY(QVariantMap typing READ typingVariant NOTIFY typingChanged)
    Q_PROPERTY(int pingBars READ pingBars NOTIFY pingChanged)
    Q_PROPERTY(QString pingLook READ pingLook NOTIFY pingChanged)
    Q_PROPERTY(QString pingTooltip READ pingTooltip NOTIFY pingChanged)

public:
    using TypingMap = QMap<QString, QList<TypingEntry>>;

    using QObject::QObject;

    ConnectionStatus status() const { return m_status; }
    QString statusText() const { return statusName(m_status); }
    std::optional<int> latencyMs() const { return m_latencyMs; }
    const TypingMap& typing() const { return m_typing; }
    QList<TypingEntry> typingIn(const QString& scope) const { return m_typing.value(scope); }

    void setStatus(ConnectionStatus status);
    void setLatency(std::optional<int> latencyMs);
    // Replaces the entry of the same user in that scope and puts it last.
    void setTyping(const QString& scope, const TypingEntry& entry);
    void clearTyping(const QString& scope, const QString& userId);
    void reset();

    // Entries of one scope for the views: {channelId, userId, username, displayName} maps.
    Q_INVOKABLE QVariantList typingList(const QString& scope) const;

    int pingBars() const { return ping().bars; }
    QString pingLook() const { return ping().look; }
    QString pingTooltip() const { return ping().tooltip; }

signals:
    void statusChanged();
    void latencyChanged();
    void typingChanged();
    void pingChanged();

private:
    PingIndicatorLook ping() const { return pingIndicatorFor(m_status, m_latencyMs); }
    QVariant latencyVariant() const { return m_latencyMs ? QVariant(*m_latencyMs) : QVariant(); }
    QVariantMap typingVariant() const;
    void replaceTyping(TypingMap typing);

    ConnectionStatus m_status = ConnectionStatus::Disconnected;
    std::optional<int> m_latencyMs;
    TypingMap m_typing;
};

} // namespace zephrin
