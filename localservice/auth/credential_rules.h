#pragma once

#include <QString>

// Account field rules shared by registration and profile editing.
namespace credentialRules {

constexpr int kUsernameMinLength = 3;
constexpr int kUsernameMaxLength = 32;
constexpr int kPasswordMinLength = 8;
constexpr int kDisplayNameMaxLength = 64;
constexpr int kEmailMaxLength = 254;

// 3 to 32 characters of [a-z0-9], with single '.', '_' or '-' only between them.
bool isValidUsername(const QString& username);
// A pragmatic shape check: one '@', a non-empty local part, a dotted domain, no spaces.
bool isValidEmail(const QString& email);

} // namespace credentialRules
