#pragma once

#include <QString>

class Clock;
class Database;
class UserRepository;

// Fills an empty database with the demo workspace. Running it again on a seeded database
// changes nothing; a database that already holds other accounts is left alone.
class DemoSeed {
public:
    DemoSeed(Database& database, UserRepository& users, const Clock& clock);

    bool run(QString* error);

private:
    bool seedUsers();
    bool seedCommunityOnce(QString* error);
    bool seedMessagesOnce(QString* error);
    QString demoPasswordHash();

    Database& m_database;
    UserRepository& m_users;
    const Clock& m_clock;
    QString m_passwordHash;
};
