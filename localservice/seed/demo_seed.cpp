/*
 * Fills an empty database with the demo workspace, part by part, and records each finished part as
 * a marker row in service_meta. run() creates the users first, then goes through servers,
 * messages, attachments, bots, notifications and conversations, stopping at the first failure.
 * Each part shares a transaction with its marker, so a later start skips what is done and carries
 * on with the rest. The order matters, because later parts build on rows of earlier ones.
 */
#include "seed/demo_seed.h"

#include "auth/passwords.h"
#include "core/clock.h"
#include "core/logging.h"
#include "db/database.h"
#include "seed/demo_attachments.h"
#include "seed/demo_community.h"
#include "seed/demo_conversations.h"
#include "seed/demo_messages.h"
#include "seed/demo_notifications.h"
#include "seed/demo_users.h"
#include "users/user_repository.h"

#include <QSqlQuery>

namespace {
// Stands for the users. Renaming any of these markers would make its part run again on folders
// that already have it.
const QString kSeedMarker = QStringLiteral("seed.demo");
// Data folders seeded before servers (or messages, or files) existed get them on their next start.
const QString kCommunityMarker = QStringLiteral("seed.demo.community");
const QString kMessagesMarker = QStringLiteral("seed.demo.messages");
const QString kAttachmentsMarker = QStringLiteral("seed.demo.attachments");
const QString kBotsMarker = QStringLiteral("seed.demo.bots-and-slowmode");
const QString kNotificationsMarker = QStringLiteral("seed.demo.notifications");
const QString kConversationsMarker = QStringLiteral("seed.demo.conversations");
} // namespace

DemoSeed::DemoSeed(Database& database, UserRepository& users, ObjectStore& store, const Clock& clock)
    : m_database(database)
    , m_users(users)
    , m_store(store)
    , m_clock(clock) {}

// error must point at a string; it is set only when the result is false.
bool DemoSeed::run(QString* error) {
    QSqlQuery marker =
        m_database.exec(QStringLiteral("SELECT value FROM service_meta WHERE key = ?"), {kSeedMarker});
    // The users are there, but parts added since may not be; each one checks its own marker.
    if (marker.next())
        return seedCommunityOnce(error) && seedMessagesOnce(error) && seedAttachmentsOnce(error) &&
               seedBotsOnce(error) && seedNotificationsOnce(error) && seedConversationsOnce(error);
    // Accounts without the marker were not recorded by this seed, so nothing is added to them, the
    // later parts included. This counts as success.
    if (m_users.count() > 0) {
        qCInfo(lcSeed) << "the database already has accounts; the demo seed is skipped";
        return true;
    }

    // Users and marker must be written together. If the users were saved without it, the next
    // start would find accounts but no marker and skip the demo seed for good.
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
    // These run in transactions of their own: if one fails, the users stay, and the next start
    // goes on from the first part without a marker.
    return seedCommunityOnce(error) && seedMessagesOnce(error) && seedAttachmentsOnce(error) &&
           seedBotsOnce(error) && seedNotificationsOnce(error) && seedConversationsOnce(error);
}

// Runs one part of the seed in a transaction that also sets its marker, unless the marker is
// already there.
bool DemoSeed::once(const QString& marker, const QString& what, const std::function<bool()>& work,
                    QString* error) {
    if (m_database.exec(QStringLiteral("SELECT 1 FROM service_meta WHERE key = ?"), {marker}).next())
        return true;
    const bool seeded = m_database.transaction([&] {
        // The marker is written only after work() succeeds, so a failed part is tried again at the
        // next start.
        return work() && m_database.run(QStringLiteral("INSERT INTO service_meta (key, value) VALUES (?, ?)"),
                                        {marker, QStringLiteral("1")});
    });
    if (!seeded) {
        *error = QStringLiteral("the demo %1 could not be written").arg(what);
        return false;
    }
    qCInfo(lcSeed).noquote() << "seeded the demo" << what;
    return true;
}

bool DemoSeed::seedCommunityOnce(QString* error) {
    return once(
        kCommunityMarker, QStringLiteral("servers"),
        [&] {
            // Worked out inside the callback, so a start that finds the marker does not pay for a
            // slow argon2id hash.
            const QString passwordHash = demoPasswordHash();
            // An empty hash fails the part before any account is written with it.
            return !passwordHash.isEmpty() &&
                   seedDemoCommunity(m_database, m_users, passwordHash, m_clock.nowMs());
        },
        error);
}

bool DemoSeed::seedMessagesOnce(QString* error) {
    return once(
        kMessagesMarker, QStringLiteral("messages"),
        [&] { return seedDemoMessages(m_database, m_clock.nowMs()); }, error);
}

// The files are written before the rows that name them; a failed transaction leaves only
// unnamed files behind, which the next start writes again.
bool DemoSeed::seedAttachmentsOnce(QString* error) {
    return once(
        kAttachmentsMarker, QStringLiteral("attachments"),
        [&] { return seedDemoAttachments(m_database, m_store); }, error);
}

bool DemoSeed::seedBotsOnce(QString* error) {
    return once(
        kBotsMarker, QStringLiteral("bots and slow mode"),
        [&] { return seedDemoBotsAndSlowMode(m_database); }, error);
}

// Has to run after the messages. Without them each notification about a message would be skipped
// as success, the marker would still be set, and they would never be added later.
bool DemoSeed::seedNotificationsOnce(QString* error) {
    return once(
        kNotificationsMarker, QStringLiteral("notifications"),
        [&] { return seedDemoNotifications(m_database, m_clock.nowMs()); }, error);
}

bool DemoSeed::seedConversationsOnce(QString* error) {
    return once(
        kConversationsMarker, QStringLiteral("conversations"),
        [&] { return seedDemoConversations(m_database, m_clock.nowMs()); }, error);
}

QString DemoSeed::demoPasswordHash() {
    // One argon2id hash shared by every demo account keeps seeding fast.
    if (m_passwordHash.isEmpty())
        m_passwordHash = hashPassword(QString::fromLatin1(kDemoPassword));
    // On a fresh seed the users and the servers both ask for the hash, and the second call gets
    // the stored one. An empty result is not kept: the next call hashes again.
    return m_passwordHash;
}

bool DemoSeed::seedUsers() {
    const QString passwordHash = demoPasswordHash();
    if (passwordHash.isEmpty())
        return false;
    // Read once, so all accounts share one creation time.
    const qint64 now = m_clock.nowMs();
    for (const DemoUser& demo : demoUsers()) {
        User user;
        // The id comes from the user name, which lets the other seed parts refer to a user without
        // a lookup.
        user.id = demoUserId(QString::fromUtf8(demo.username));
        user.username = QString::fromUtf8(demo.username);
        user.displayName = QString::fromUtf8(demo.displayName);
        user.email = QString::fromUtf8(demo.email);
        user.passwordHash = passwordHash;
        user.status = QString::fromUtf8(demo.status);
        // Pronouns and aboutMe may be null in the table and then become a null QString.
        user.pronouns = demo.pronouns ? QString::fromUtf8(demo.pronouns) : QString();
        user.aboutMe = demo.aboutMe ? QString::fromUtf8(demo.aboutMe) : QString();
        user.isPlatformAdmin = demo.isPlatformAdmin;
        user.allowDirectMessagesFromNonFriends = demo.allowDirectMessagesFromNonFriends;
        user.createdAtMs = now;
        // One failed insert fails the transaction in run(), so the accounts inserted before it are
        // not kept either.
        if (!m_users.insert(user))
            return false;
    }
    return true;
}
