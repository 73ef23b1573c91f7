/*
 * Keeps the signed-in user in memory and in step with TokenStore. Signing in goes the long way
 * round: setAuth() only stores the session, and the store's sessionStored signal then runs
 * apply(), the one place that marks the user as authenticated. Profile edits go the other way,
 * from memory to the store. clear() resets the memory alone and leaves the stored tokens
 * untouched.
 */
#include "account/auth_store.h"

#include "net/token_store.h"

#include <QJsonDocument>

namespace zephrin {

AuthStore::AuthStore(TokenStore& tokens, QObject* parent)
    : QObject(parent)
    , m_tokens(tokens) {
    // A refresh stores a new user record: keep the signed-in user in step with it.
    connect(&m_tokens, &TokenStore::sessionStored, this, &AuthStore::apply);
}

// Gives readers fixed types whatever was stored: a numeric "id" becomes an empty string, a missing
// "avatarUrl" becomes null. Running it again on its own result changes nothing, so updateUser()
// can reuse it.
QJsonObject AuthStore::normalizeUser(const QJsonObject& stored) {
    const auto text = [&](const char* key) {
        const auto value = stored.value(QLatin1String(key));
        return value.isString() ? value : QJsonValue(QString());
    };
    const auto textOrNull = [&](const char* key) {
        const auto value = stored.value(QLatin1String(key));
        return value.isString() ? value : QJsonValue(QJsonValue::Null);
    };
    const auto flag = [&](const char* key, bool fallback) {
        const auto value = stored.value(QLatin1String(key));
        return value.isBool() ? value.toBool() : fallback;
    };
    // Starting from a copy keeps keys that are not listed below.
    QJsonObject user = stored;
    user.insert(QStringLiteral("id"), text("id"));
    user.insert(QStringLiteral("username"), text("username"));
    user.insert(QStringLiteral("displayName"), text("displayName"));
    user.insert(QStringLiteral("email"), text("email"));
    user.insert(QStringLiteral("avatarUrl"), textOrNull("avatarUrl"));
    user.insert(QStringLiteral("bannerUrl"), textOrNull("bannerUrl"));
    user.insert(QStringLiteral("aboutMe"), textOrNull("aboutMe"));
    user.insert(QStringLiteral("pronouns"), textOrNull("pronouns"));
    const auto status = stored.value(QStringLiteral("status"));
    user.insert(QStringLiteral("status"), status.isString() ? status.toString() : QStringLiteral("offline"));
    user.insert(QStringLiteral("isPlatformAdmin"), flag("isPlatformAdmin", false));
    // Unlike the admin flag, this one counts as true when it is missing or not a boolean.
    user.insert(QStringLiteral("allowDirectMessagesFromNonFriends"),
                flag("allowDirectMessagesFromNonFriends", true));
    return user;
}

void AuthStore::initFromStorage() {
    const auto user = m_tokens.readUser();
    // A user record without an access token does not count as signed in.
    if (!user || !m_tokens.readAccessToken())
        return;
    apply(*user);
}

void AuthStore::setAuth(const QJsonObject& user, const QString& accessToken, const QString& refreshToken) {
    m_tokens.storeSession(SessionRecord{accessToken, refreshToken, user});
}

void AuthStore::updateUser(const QJsonObject& partial) {
    // Drops updates that arrive after sign-out, which would otherwise write a user back to
    // storage.
    if (!m_isAuthenticated)
        return;
    QJsonObject merged = m_user;
    // A shallow merge: a null in the patch overwrites the old value, while absent keys survive.
    for (auto it = partial.begin(); it != partial.end(); ++it)
        merged.insert(it.key(), *it);
    m_user = normalizeUser(merged);
    // Saved before changed() is emitted, so listeners find memory and storage in agreement.
    m_tokens.rewriteUser(m_user);
    emit changed();
}

void AuthStore::clear() {
    // Clearing twice emits changed() only once.
    if (!m_isAuthenticated && m_user.isEmpty())
        return;
    m_user = {};
    m_isAuthenticated = false;
    emit changed();
}

void AuthStore::apply(const QJsonObject& user) {
    m_user = normalizeUser(user);
    m_isAuthenticated = true;
    emit changed();
}

} // namespace zephrin
