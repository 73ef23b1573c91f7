/*
 * Holds the session list and the progress of its requests as properties that share one changed
 * signal. The invokable methods start the coroutines of the same purpose for the view, while C++
 * callers can await those directly.
 */
#pragma once

#include "core/result.h"
#include "net/api_error.h"

#include <QCoroTask>
#include <QObject>
#include <QVariantList>

namespace zephrin {

class AuthApi;
class I18n;
class TokenStore;

// The security page's list of the account's signed-in devices, with revocation.
class SessionList : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList sessions READ sessions NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString loadError READ loadError NOTIFY changed)
    Q_PROPERTY(QString revokingId READ revokingId NOTIFY changed)
    Q_PROPERTY(bool revokingOthers READ revokingOthers NOTIFY changed)
    Q_PROPERTY(bool canRevokeOthers READ canRevokeOthers NOTIFY changed)

public:
    SessionList(AuthApi& api, TokenStore& tokens, const I18n& i18n, QObject* parent = nullptr);

    QVariantList sessions() const { return m_sessions; }
    bool loaded() const { return m_loaded; }
    bool loading() const { return m_loading; }
    QString loadError() const { return m_loadError; }
    QString revokingId() const { return m_revokingId; }
    bool revokingOthers() const { return m_revokingOthers; }
    // False until a load has succeeded, while such a request runs, and when the list has a single
    // entry: one session gives false, two give true.
    bool canRevokeOthers() const { return m_loaded && !m_revokingOthers && m_sessions.size() > 1; }

    // The returned task is dropped, which does not cancel it: the coroutine has already started
    // and runs on by itself.
    Q_INVOKABLE void reload() { load(); }
    Q_INVOKABLE void revoke(const QString& sessionId) { revokeSession(sessionId); }
    Q_INVOKABLE void revokeOthers() { revokeOtherSessions(); }

    QCoro::Task<> load();
    // The id is taken by value because the coroutine still needs it after the caller's string may
    // be gone.
    QCoro::Task<> revokeSession(QString sessionId);
    QCoro::Task<> revokeOtherSessions();

signals:
    void changed();
    // Already translated; the view shows it as a toast.
    void toastRequested(const QString& kind, const QString& message);

private:
    // The toast and the fresh list after a revocation, or the error toast.
    QCoro::Task<> finishRevoke(const Result<bool, ApiError>& result, QString successKey);

    // Held by reference, so these three must outlive the list.
    AuthApi& m_api;
    TokenStore& m_tokens;
    const I18n& m_i18n;

    QVariantList m_sessions;
    bool m_loaded = false;
    bool m_loading = false;
    QString m_loadError;
    // Empty when no single revocation is running; this is also the guard against a second one.
    QString m_revokingId;
    bool m_revokingOthers = false;
};

} // namespace zephrin
