/*
 * Finds or creates the user account behind a bot. The display name is reduced to a user name, a
 * fixed id is derived from that, and the id decides whether the account already exists.
 */
#include "interactions/bot_accounts.h"

#include "auth/credential_rules.h"
#include "core/logging.h"
#include "users/user_repository.h"

#include <QRegularExpression>
#include <QUuid>

namespace {
// Changing this value or the "bot:" prefix would change the derived ids, and existing bot accounts
// would no longer be found.
const QUuid kBotNamespace(QStringLiteral("3d5f8a21-6c4b-5e7a-9f10-2b8c4d6e1a37"));

QString botUserId(const QString& username) {
    return QUuid::createUuidV5(kBotNamespace, QStringLiteral("bot:") + username)
        .toString(QUuid::WithoutBraces);
}
} // namespace

QString botUsername(const QString& botDisplayName) {
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    QString name = botDisplayName.toLower().replace(others, QStringLiteral("-"));
    // "(Dice Bot)" has become "-dice-bot-" by now; the outer dashes go before the length is cut.
    while (name.startsWith(u'-'))
        name.remove(0, 1);
    while (name.endsWith(u'-'))
        name.chop(1);
    name.truncate(credentialRules::kUsernameMaxLength - 9); // room for a "-" and 8 more
    // The cut may have fallen just after a dash.
    while (name.endsWith(u'-'))
        name.chop(1);
    if (name.isEmpty())
        return QStringLiteral("bot");
    return name.size() < credentialRules::kUsernameMinLength ? QStringLiteral("bot-") + name : name;
}

Outcome<QString> botAccount(UserRepository& users, const QString& botDisplayName, const QString& avatarUrl,
                            qint64 nowMs) {
    const QString username = botUsername(botDisplayName);
    const QString id = botUserId(username);
    // An existing account is returned as it is; the avatar and display name passed in are not
    // applied to it.
    if (users.findById(id))
        return id;
    User bot;
    bot.id = id;
    // The suffix comes from the id, so the longer name is the same whenever it is derived.
    bot.username = users.usernameExists(username) ? username + u'-' + id.left(8) : username;
    bot.displayName = botDisplayName;
    bot.email = bot.username + QStringLiteral("@bots.zephrin.local");
    bot.passwordHash = QStringLiteral("!"); // no password verifies against it
    bot.avatarUrl = avatarUrl;
    bot.status = QStringLiteral("online");
    bot.createdAtMs = nowMs;
    if (!users.insert(bot))
        return errors::internal();
    qCInfo(lcUsers).noquote() << "made the bot account" << bot.username;
    return id;
}
