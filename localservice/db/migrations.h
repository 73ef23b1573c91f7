#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class Database;

// Schema changes in the order they were made. Never edit a released migration: append a new one.
struct Migration {
    int version;
    QString description;
    QStringList statements;
};

const std::vector<Migration>& schemaMigrations();
int latestSchemaVersion();

// Brings the database up to the latest version, each migration in its own transaction.
// Refuses (false, with a message) a database written by a newer program.
bool migrateDatabase(Database& database, QString* error);
int currentSchemaVersion(const Database& database);
