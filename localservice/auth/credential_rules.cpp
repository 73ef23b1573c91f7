/*
 * Checks usernames and email addresses by shape alone, with no lookup of whether they exist or are
 * taken.
 */
#include "auth/credential_rules.h"

#include <QRegularExpression>

namespace credentialRules {

namespace {
bool isLowerAlnum(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

bool isSeparator(QChar c) {
    return c == QLatin1Char('.') || c == QLatin1Char('_') || c == QLatin1Char('-');
}
} // namespace

// Same language as [a-z0-9]+([._-]?[a-z0-9]+)*, checked by hand because that pattern backtracks
// exponentially on near-misses.
bool isValidUsername(const QString& username) {
    if (username.size() < kUsernameMinLength || username.size() > kUsernameMaxLength)
        return false;
    // The length check above guarantees a character here. Testing both ends leaves the loop to
    // catch only doubled separators and foreign characters: "a.b" passes, "a..b" fails at the
    // second dot.
    if (!isLowerAlnum(username.front()) || !isLowerAlnum(username.back()))
        return false;
    bool previousWasSeparator = false;
    for (const QChar c : username) {
        if (isSeparator(c)) {
            if (previousWasSeparator)
                return false;
            previousWasSeparator = true;
        } else if (isLowerAlnum(c)) {
            previousWasSeparator = false;
        } else {
            return false;
        }
    }
    return true;
}

bool isValidEmail(const QString& email) {
    static const QRegularExpression pattern(QStringLiteral(R"(^[^\s@]+@[^\s@.]+(\.[^\s@.]+)+$)"));
    return email.size() <= kEmailMaxLength && pattern.match(email).hasMatch();
}

} // namespace credentialRules
