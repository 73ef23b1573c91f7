#pragma once

#include "users/user.h"

#include <optional>

class Database;

class UserRepository {
public:
    explicit UserRepository(Database& database);

    std::optional<User> findById(const QString& id) const;
    std::optional<User> findByUsername(const QString& username) const;
    // Sign-in accepts either the user name or the e-mail address, ignoring case.
    std::optional<User> findByIdentifier(const QString& identifier) const;
    bool usernameExists(const QString& username) const;
    bool emailExists(const QString& email) const;
    qint64 count() const;

    bool insert(const User& user);
    // Writes the fields a user may change about themselves.
    bool saveProfile(const User& user);
    bool setPlatformBanned(const QString& userId, bool banned);

private:
    std::optional<User> findOne(const QString& whereClause, std::initializer_list<QVariant> bindings) const;

    Database& m_database;
};
