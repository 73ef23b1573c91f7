#pragma once

#include <QString>
#include <functional>

class Clock;
class Database;
class ObjectStore;
class UserRepository;

// Fills an empty database with the demo workspace. Running it again on a seeded database
// changes nothing; a database that already holds other accounts is left alone.
class DemoSeed {
public:
    DemoSeed(Database& database, UserRepository& users, ObjectStore& store, const Clock& clock);

    bool run(QString* error);

private:
    bool seedUsers();
    bool seedCommunityOnce(QString* error);
    bool seedMessagesOnce(QString* error);
    bool seedAttachmentsOnce(QString* error);
    bool seedBotsOnce(QString* error);
    bool seedNotificationsOnce(QString* error);
    bool seedConversationsOnce(QString* error);
    bool once(const QString& marker, const QString& what, const std::function<bool()>& work, QString* error);
    QString demoPasswordHash();

    Database& m_database;
    UserRepository& m_users;
    ObjectStore& m_store;
    const Clock& m_clock;
    QString m_passwordHash;
};
