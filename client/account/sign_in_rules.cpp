/*
 * Checks the sign-in fields locally, without any request. invalidSignInFields picks the checks by
 * mode and collects the names of all failing fields instead of stopping at the first. An empty
 * result means the form may be sent.
 */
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
    // Runs of a-z and 0-9 joined by single ".", "_" or "-": one pass, however long the input.
    if (username.size() < usernameMin || username.size() > usernameMax)
        return false;
    const auto isAlnum = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'); };
    const auto isJoiner = [](QChar c) { return c == u'.' || c == u'_' || c == u'-'; };
    // True when the last character was a letter or digit, which is what a joiner needs before it.
    // "a.b" passes, "a..b" fails at the second dot, and ".ab" fails at the first character.
    bool afterAlnum = false;
    for (const QChar c : username) {
        if (isAlnum(c))
            afterAlnum = true;
        else if (isJoiner(c) && afterAlnum)
            afterAlnum = false;
        else
            return false;
    }
    // Still false after a trailing joiner, so "ab." is rejected here.
    return afterAlnum;
}

// The anchors make the whole text match, so surrounding spaces fail. Each host label has at most 1
// + 61 + 1 = 63 characters and cannot begin or end with a hyphen. A host without a dot, as in
// "a@b", passes.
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
        // Only the length matters: an empty display name passes, 64 UTF-16 units pass and 65 do
        // not.
        if (fields.displayName.size() > displayNameMax)
            invalid << QStringLiteral("displayName");
        if (!isValidEmail(fields.email))
            invalid << QStringLiteral("email");
    } else if (fields.identifier.isEmpty()) {
        invalid << QStringLiteral("identifier");
    }
    // Applies in both modes, so a login with a seven-character password is not sent either.
    if (fields.password.size() < passwordMin)
        invalid << QStringLiteral("password");
    return invalid;
}

} // namespace zephrin
