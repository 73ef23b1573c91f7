#pragma once

#include <QHash>
#include <QObject>
#include <chrono>
#include <functional>

class QTimer;

namespace zephrin {

// One expiry timer per scope and user: each new typing event restarts it, so an entry lives
// until `lifetime` after the user's last event.
class TypingTimers : public QObject {
    Q_OBJECT

public:
    using Expired = std::function<void(const QString& scope, const QString& userId)>;

    TypingTimers(std::chrono::milliseconds lifetime, Expired expired, QObject* parent = nullptr);

    void restart(const QString& scope, const QString& userId);
    void clear();
    int activeCount() const { return int(m_timers.size()); }

private:
    std::chrono::milliseconds m_lifetime;
    Expired m_expired;
    QHash<QString, QTimer*> m_timers; // "scope:userId"
};

} // namespace zephrin
