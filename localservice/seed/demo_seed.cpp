#include "seed/demo_seed.h"

#include "auth/passwords.h"
#include "core/clock.h"
#include "core/logging.h"
#include "db/database.h"
#include "seed/demo_community.h"
#include "seed/demo_messages.h"
#include "seed/demo_users.h"
#include "users/user_repository.h"

#include <QSqlQuery>

namespace {
const QString kSeedMarker = QStringLiteral("seed.demo");
// Data folders seeded before servers (or messages) existed get them on their next start.
const QString kCommunityMarker = QStringLiteral("seed.demo.community");
const QString kMessagesMarker = QStringLiteral("seed.demo.messages");
} // namespace

DemoSeed::DemoSeed(Database& database, UserRepository& users, const Clock& clock)
    : m_database(database)
    , m_users(users)
    , m_clock(clock) {}

bool DemoSeed::run(QString* error) {
    QSqlQuery marker =
        m_database.exec(QStringLiteral("SELECT value FROM service_meta WHERE key = ?"), {kSeedMarker});
    if (marker.next())
        return seedCommunityOnce(error) && seedMessagesOnce(error);
    if (m_users.count() > 0) {
        qCInfo(lcSeed) << "the database already has accounts; the demo seed is skipped";
        return true;
    }

    const bool seeded = m_database.transaction([&] {
        return seedUsers() &&
               m_database.run(QStringLiteral("INSERT INTO service_meta (key, value) VALUES (?, ?)"),
                              {kSeedMarker, QStringLiteral("1")});
    });
    if (!seeded) {
        *error = QStringLiteral("the demo seed could not be written");
        return false;
    }
    qCInfo(lcSeed) << "seeded the demo workspace with" << demoUsers().size() << "users";
    return seedCommunityOnce(error) && seedMessagesOnce(error);
}

bool DemoSeed::seedCommunityOnce(QString* error) {
    if (m_database.exec(QStringLiteral("SELECT 1 FROM service_meta WHERE key = ?"), {kCommunityMarker})
            .next()) {
        qCInfo(lcSeed) << "demo data already present";
        return true;
    }
    const QString passwordHash = demoPasswordHash();
    const bool seeded = !passwordHash.isEmpty() && m_database.transaction([&] {
        return seedDemoCommunity(m_database, m_users, passwordHash, m_clock.nowMs()) &&
               m_database.run(QStringLiteral("INSERT INTO service_meta (key, value) VALUES (?, ?)"),
                              {kCommunityMarker, QStringLiteral("1")});
    });
    if (!seeded) {
        *error = QStringLiteral("the demo servers could not be written");
        return false;
    }
    qCInfo(lcSeed) << "seeded the demo servers";
    return true;
}

bool DemoSeed::seedMessagesOnce(QString* error) {
    if (m_database.exec(QStringLiteral("SELECT 1 FROM service_meta WHERE key = ?"), {kMessagesMarker}).next())
        return true;
    const bool seeded = m_database.transaction([&] {
        return seedDemoMessages(m_database, m_clock.nowMs()) &&
               m_database.run(QStringLiteral("INSERT INTO service_meta (key, value) VALUES (?, ?)"),
                              {kMessagesMarker, QStringLiteral("1")});
    });
    if (!seeded) {
        *error = QStringLiteral("the demo messages could not be written");
        return false;
    }
    qCInfo(lcSeed) << "seeded the demo messages";
    return true;
}

QString DemoSeed::demoPasswordHash() {
    // One argon2id hash shared by every demo account keeps seeding fast.
    if (m_passwordHash.isEmpty())
        m_passwordHash = hashPassword(QString::fromLatin1(kDemoPassword));
    return m_passwordHash;
}

bool DemoSeed::seedUsers() {
    const QString passwordHash = demoPasswordHash();
    if (passwordHash.isEmpty())
        return false;
    const qint64 now = m_clock.nowMs();
    for (const DemoUser& demo : demoUsers()) {
        User user;
        user.id = demoUserId(QString::fromUtf8(demo.username));
        user.username = QString::fromUtf8(demo.username);
        user.displayName = QString::fromUtf8(demo.displayName);
        user.email = QString::fromUtf8(demo.email);
        user.passwordHash = passwordHash;
        user.status = QString::fromUtf8(demo.status);
        user.pronouns = demo.pronouns ? QString::fromUtf8(demo.pronouns) : QString();
        user.aboutMe = demo.aboutMe ? QString::fromUtf8(demo.aboutMe) : QString();
        user.isPlatformAdmin = demo.isPlatformAdmin;
        user.allowDirectMessagesFromNonFriends = demo.allowDirectMessagesFromNonFriends;
        user.createdAtMs = now;
        if (!m_users.insert(user))
            return false;
    }
    return true;
}
