/*
 * Restores the signed-in user at start-up, builds the objects behind the account pages, and turns
 * two hub events into account changes. A profile update for the current user is merged into
 * AuthStore, while a revocation only emits signOutRequested: nothing here clears the session, so a
 * listener has to. The page objects share this account's AuthApi and belong to the parent passed
 * in.
 */
#include "account/account.h"

#include "core/logging.h"
#include "hub/hub_event_table.h"
#include "net/token_store.h"

#include <QPointer>

namespace zephrin {

using namespace Qt::StringLiterals;

Account::Account(Dependencies deps, QObject* parent)
    : QObject(parent)
    , m_tokens(deps.tokens)
    , m_i18n(deps.i18n)
    , m_api(deps.api)
    , m_auth(new AuthStore(deps.tokens, this)) {
    registerEventHandlers(deps.events);
    m_auth->initFromStorage();
}

SignInForm* Account::newSignInForm(QObject* parent) {
    auto* form = new SignInForm(m_api, *m_auth, m_i18n, parent);
    // After a platform ban the views were reloaded: the new page says why.
    if (const std::optional<ApiError> reason = m_tokens.takeSessionEndReason())
        form->showError(*reason);
    return form;
}

SessionList* Account::newSessionList(QObject* parent) {
    auto* list = new SessionList(m_api, m_tokens, m_i18n, parent);
    connect(list, &SessionList::toastRequested, this, &Account::toastRequested);
    return list;
}

void Account::registerEventHandlers(HubEventTable& events) {
    // The handlers hold a guarded pointer, which turns null if the account is destroyed before the
    // event table.
    QPointer self(this);
    events.on(u"UserProfileUpdated"_s, [self](const QJsonArray& arguments) {
        const QJsonObject payload = hubPayload::of(arguments);
        if (!self || self->m_auth->userId().isEmpty() ||
            hubPayload::text(payload, "userId"_L1) != self->m_auth->userId())
            return;
        // Holds just the keys the event carried, since updateUser() leaves the others as they are.
        QJsonObject patch;
        for (const QLatin1StringView key : {"displayName"_L1, "username"_L1}) {
            if (const auto value = hubPayload::optionalText(payload, key))
                patch.insert(key, *value);
        }
        // An empty optional keeps the current avatar; a null string inside it becomes JSON null,
        // which removes it.
        if (const auto avatarUrl = hubPayload::clearableText(payload, "avatarUrl"_L1))
            patch.insert("avatarUrl"_L1, avatarUrl->isNull() ? QJsonValue() : QJsonValue(*avatarUrl));
        self->m_auth->updateUser(patch);
    });
    events.on(u"PlatformAccessRevoked"_s, [self](const QJsonArray&) {
        qCInfo(lcHub) << "platform access revoked; signing out";
        if (self)
            emit self->signOutRequested();
    });
}

} // namespace zephrin
