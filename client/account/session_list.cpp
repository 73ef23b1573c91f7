/*
 * Fetches the account's sessions and revokes them, one by id or all the others at once. Each
 * request sets a flag or id, emits changed, awaits the API, then resets the flag and emits again.
 * Both revocations end in finishRevoke, which reloads the list on success, so the view shows the
 * server's list and not a local guess.
 */
#include "account/session_list.h"

#include "account/auth_api.h"
#include "i18n/i18n.h"
#include "net/token_store.h"

#include <QPointer>

namespace zephrin {

SessionList::SessionList(AuthApi& api, TokenStore& tokens, const I18n& i18n, QObject* parent)
    : QObject(parent)
    , m_api(api)
    , m_tokens(tokens)
    , m_i18n(i18n) {}

QCoro::Task<> SessionList::load() {
    // The object may be destroyed while the request is awaited, so members are touched again only
    // after this pointer is checked.
    QPointer self(this);
    m_loading = true;
    m_loadError.clear();
    emit changed();
    const auto result = co_await m_api.sessions(m_tokens.readRefreshToken());
    if (!self)
        co_return;
    m_loading = false;
    // A failed reload leaves the earlier list and m_loaded as they were. A session-ended error
    // sets no text either, only m_loading drops.
    if (result.ok()) {
        m_sessions = result.value().toVariantList();
        m_loaded = true;
    } else if (!result.error().isSessionEnded()) {
        m_loadError =
            describeApiError(result.error(), m_i18n, QStringLiteral("settings.security.loadFailed"));
    }
    emit changed();
}

QCoro::Task<> SessionList::revokeSession(QString sessionId) {
    // A second call while an id is pending returns without a request, since m_revokingId can track
    // just one.
    if (!m_revokingId.isEmpty())
        co_return;
    QPointer self(this);
    m_revokingId = sessionId;
    emit changed();
    const auto result = co_await m_api.revokeSession(sessionId);
    if (!self)
        co_return;
    m_revokingId.clear();
    emit changed();
    co_await finishRevoke(result, QStringLiteral("settings.security.revokeSuccess"));
}

QCoro::Task<> SessionList::revokeOtherSessions() {
    if (!canRevokeOthers())
        co_return;
    QPointer self(this);
    m_revokingOthers = true;
    emit changed();
    const auto result = co_await m_api.revokeOtherSessions(m_tokens.readRefreshToken());
    if (!self)
        co_return;
    m_revokingOthers = false;
    emit changed();
    co_await finishRevoke(result, QStringLiteral("settings.security.revokeOthersSuccess"));
}

QCoro::Task<> SessionList::finishRevoke(const Result<bool, ApiError>& result, QString successKey) {
    if (result.ok()) {
        emit toastRequested(QStringLiteral("success"), m_i18n.translate(successKey));
        co_await load();
    } else if (!result.error().isSessionEnded()) {
        emit toastRequested(
            QStringLiteral("error"),
            describeApiError(result.error(), m_i18n, QStringLiteral("settings.security.revokeFailed")));
    }
}

} // namespace zephrin
