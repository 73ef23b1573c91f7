#include "account/sign_in_rules.h"

#include <QRegularExpression>

namespace zephrin {

namespace {
constexpr qsizetype usernameMin = 3;
constexpr qsizetype usernameMax = 32;
constexpr qsizetype displayNameMax = 64;
constexpr qsizetype passwordMin = 8;
} // namespace

bool isValidUsername(const QString& username) {
    static const QRegularExpression rule(QStringLiteral("\\A[a-z0-9]+([._-]?[a-z0-9]+)*\\z"));
    return username.size() >= usernameMin && username.size() <= usernameMax &&
           rule.match(username).hasMatch();
}

bool isValidEmail(const QString& email) {
    // The address shape browsers accept for e-mail inputs.
    static const QRegularExpression rule(
        QStringLiteral("\\A[a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?"
                       "(?:\\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)*\\z"));
    return rule.match(email).hasMatch();
}

QStringList invalidSignInFields(SignInMode mode, const SignInFields& fields) {
    QStringList invalid;
    if (mode == SignInMode::Register) {
        if (!isValidUsername(fields.username))
            invalid << QStringLiteral("username");
        if (fields.displayName.size() > displayNameMax)
            invalid << QStringLiteral("displayName");
        if (!isValidEmail(fields.email))
            invalid << QStringLiteral("email");
    } else if (fields.identifier.isEmpty()) {
        invalid << QStringLiteral("identifier");
    }
    if (fields.password.size() < passwordMin)
        invalid << QStringLiteral("password");
    return invalid;
}

} // namespace zephrin
