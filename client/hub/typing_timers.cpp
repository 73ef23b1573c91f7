/*
 * Runs a single-shot timer for each scope and user, keyed by the joined pair; restart replaces a
 * running timer, and expiry drops it before calling back.
 */
#include "hub/typing_timers.h"

#include <QTimer>

namespace zephrin {

TypingTimers::TypingTimers(std::chrono::milliseconds lifetime, Expired expired, QObject* parent)
    : QObject(parent)
    , m_lifetime(lifetime)
    , m_expired(std::move(expired)) {}

void TypingTimers::restart(const QString& scope, const QString& userId) {
    const QString key = scope + QLatin1Char(':') + userId;
    if (QTimer* old = m_timers.take(key))
        delete old;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(m_lifetime);
    connect(timer, &QTimer::timeout, this, [this, key, scope, userId, timer] {
        // The entry goes first, so the callback may restart the same pair. The timer is still
        // emitting, hence deleteLater.
        m_timers.remove(key);
        timer->deleteLater();
        m_expired(scope, userId);
    });
    m_timers.insert(key, timer);
    timer->start();
}

void TypingTimers::clear() {
    qDeleteAll(m_timers);
    m_timers.clear();
}

} // namespace zephrin
