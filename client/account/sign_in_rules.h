#pragma once

#include <QString>
#include <QStringList>

namespace zephrin {

enum class SignInMode { Login, Register };

struct SignInFields {
    QString username;
    QString displayName;
    QString email;
    QString identifier;
    QString password;
};

// The form's own rules, checked before anything is sent. Returns the names of the fields that
// break them ("username", "displayName", "email", "identifier", "password"), in form order.
QStringList invalidSignInFields(SignInMode mode, const SignInFields& fields);

bool isValidUsername(const QString& username);
bool isValidEmail(const QString& email);

} // namespace zephrin
