/*
 * Fills a database with four demo servers and a crowd of users. seedDemoCommunity creates the
 * crowd first, then runs one function per server, each driving a ServerWriter that turns nested
 * lists into INSERTs. Ids are computed from names, so rows refer to each other, and other seed
 * code finds them, without a query. Named users such as demo are only referred to here, not
 * created. The calls are chained with &&, so the first failure skips the rest; rows written before
 * it are not undone here.
 */
#include "seed/demo_community.h"

#include "db/database.h"
#include "seed/demo_users.h"
#include "users/user_repository.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <QUuid>

namespace {

// Each id built in this file depends on this value. Changing it would make newly computed ids miss
// the rows of data folders that are already seeded.
const QUuid kNamespace(QStringLiteral("0b7e3c4d-2a1f-5e6d-9c8b-7a6f5e4d3c2b"));

// The kind keeps equal names apart: Design Studio has both a category and a voice channel called
// Studio, and "category:Design Studio/Studio" and "channel:Design Studio/Studio" give different
// ids. A version 5 UUID is a hash of the text, so renaming something also gives it a new id.
QString stableId(const QString& kind, const QString& name) {
    return QUuid::createUuidV5(kNamespace, kind + u':' + name).toString(QUuid::WithoutBraces);
}

// Gives a compact JSON array, such as ["KickMembers","MuteMembers"]. An empty list becomes [], not
// NULL.
QString namesJson(const QStringList& names) {
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(names)).toJson(QJsonDocument::Compact));
}

// The null keeps the QString type, so an absent text is bound as NULL rather than as an empty
// string. The Member role's empty color goes this way.
QVariant nullIfEmpty(const QString& text) {
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

const QStringList kEveryoneGrants{"CreateInvites", "AddReactions", "UseExternalEmoji",
                                  "ViewChannel",   "SendMessages", "ReadMessageHistory",
                                  "Connect",       "Speak",        "Stream"};
const QStringList kModeratorGrants{"KickMembers", "MuteMembers",    "MoveMembers",
                                   "BanMembers",  "TimeoutMembers", "ManageMessages"};

struct RoleSpec {
    QString name;
    QString color;
    int position;
    QStringList permissions;
    bool hoisted;
};

struct ChannelSpec {
    QString name;
    QString type; // text or voice
    QString topic;
    // Written by addChannel alone; the INSERT in layout leaves this column out.
    int slowmodeSeconds = 0;
};

struct CategorySpec {
    QString name; // empty: the channels sit at the top level
    QList<ChannelSpec> channels;
};

struct MemberSpec {
    QString username;
    QStringList roles;
    QString nickname;
};

// Writes one server from its description; every statement must succeed.
class ServerWriter {
public:
    // The id follows from the name alone, so a writer can also be made for a server that already
    // exists. The constructor touches no rows, and createdAt is used by server() alone.
    ServerWriter(Database& db, QString name, qint64 createdAt)
        : m_db(db)
        , m_name(std::move(name))
        , m_id(demoServerId(m_name))
        , m_createdAt(createdAt) {}

    // Comes first in a new server's chain, because the later rows carry its id. The owner is
    // recorded in owner_id only and needs an entry in the members() list as well to become a
    // member.
    bool server(const QString& ownerUsername) {
        return m_db.run(
                   QStringLiteral("INSERT INTO servers (id, name, owner_id, created_at) VALUES (?, ?, ?, ?)"),
                   {m_id, m_name, demoUserId(ownerUsername), m_createdAt}) &&
               m_db.run(QStringLiteral(
                            "INSERT INTO roles (id, server_id, name, position, permissions, is_default) "
                            "VALUES (?, ?, '@everyone', 0, ?, 1)"),
                        {demoRoleId(m_name, QStringLiteral("@everyone")), m_id, namesJson(kEveryoneGrants)});
    }

    bool roles(const QList<RoleSpec>& roles) {
        for (const RoleSpec& role : roles) {
            if (!m_db.run(QStringLiteral(
                              "INSERT INTO roles (id, server_id, name, color_hex, position, permissions, "
                              "display_separately, mentionable) VALUES (?, ?, ?, ?, ?, ?, ?, 1)"),
                          {demoRoleId(m_name, role.name), m_id, role.name, nullIfEmpty(role.color),
                           role.position, namesJson(role.permissions), role.hoisted}))
                return false;
        }
        return true;
    }

    // Categories and channels without one share a single run of top-level positions. In Game Night
    // "rules" has no category and takes 0, Lobby gets 1 and Voice 2, while the channels inside
    // Lobby count from 0 again.
    bool layout(const QList<CategorySpec>& categories) {
        int categoryPosition = 0;
        for (const CategorySpec& category : categories) {
            QString categoryId;
            if (!category.name.isEmpty()) {
                categoryId = stableId(QStringLiteral("category"), m_name + u'/' + category.name);
                if (!m_db.run(
                        QStringLiteral(
                            "INSERT INTO categories (id, server_id, name, position) VALUES (?, ?, ?, ?)"),
                        {categoryId, m_id, category.name, categoryPosition}))
                    return false;
            }
            int position = category.name.isEmpty() ? categoryPosition : 0;
            for (const ChannelSpec& channel : category.channels) {
                if (!m_db.run(
                        QStringLiteral("INSERT INTO channels (id, server_id, category_id, name, type, topic, "
                                       "position) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                        {demoChannelId(m_name, channel.name), m_id, nullIfEmpty(categoryId), channel.name,
                         channel.type, nullIfEmpty(channel.topic), position++}))
                    return false;
            }
            // After an unnamed group, position is already one past its last channel; a named
            // category has used up just one place.
            categoryPosition = category.name.isEmpty() ? position : categoryPosition + 1;
        }
        return true;
    }

    // Join times are one minute apart in list order, so the 253 members of the community server
    // span 252 minutes. Role names must match those given to roles(): demoRoleId computes an id
    // for any text and does not check that the role exists.
    bool members(const QList<MemberSpec>& members, qint64 joinedFrom) {
        qint64 joinedAt = joinedFrom;
        for (const MemberSpec& member : members) {
            const QString userId = demoUserId(member.username);
            if (!m_db.run(
                    QStringLiteral("INSERT INTO server_members (server_id, user_id, nickname, joined_at) "
                                   "VALUES (?, ?, ?, ?)"),
                    {m_id, userId, nullIfEmpty(member.nickname), joinedAt}))
                return false;
            joinedAt += 60'000;
            for (const QString& role : member.roles) {
                if (!m_db.run(QStringLiteral(
                                  "INSERT INTO member_roles (server_id, user_id, role_id) VALUES (?, ?, ?)"),
                              {m_id, userId, demoRoleId(m_name, role)}))
                    return false;
            }
        }
        return true;
    }

    // A rule on a channel ("#name") or a category (its name).
    bool rule(const QString& scope, const QString& targetRole, const QStringList& allow,
              const QStringList& deny) {
        // The '#' picks the scope and is cut off before the id is built: "#announcements" means
        // the channel "announcements", "Staff" the category. A category whose name starts with '#'
        // could not be addressed.
        const bool channel = scope.startsWith(u'#');
        const QString scopeId = channel ? demoChannelId(m_name, scope.mid(1))
                                        : stableId(QStringLiteral("category"), m_name + u'/' + scope);
        // An empty role name means everyone; target_role_id is then NULL, not the id of the
        // @everyone role.
        const bool everyone = targetRole.isEmpty();
        // The rule's id comes from server, scope and role, so what one role is allowed and denied
        // in one scope belongs in a single call. A second call for the same pair would use the
        // same id again.
        return m_db.run(
            QStringLiteral(
                "INSERT INTO permission_overrides (id, server_id, scope_type, scope_id, target_type, "
                "target_role_id, allow_permissions, deny_permissions) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {stableId(QStringLiteral("rule"), m_name + scope + targetRole), m_id,
             channel ? QStringLiteral("channel") : QStringLiteral("category"), scopeId,
             everyone ? QStringLiteral("Everyone") : QStringLiteral("Role"),
             everyone ? QVariant(QMetaType::fromType<QString>()) : QVariant(demoRoleId(m_name, targetRole)),
             namesJson(allow), namesJson(deny)});
    }

    // Each user joins one millisecond after the one before, so the join times keep the order of
    // the list.
    bool inVoice(const QString& channel, const QStringList& usernames, qint64 at) {
        for (const QString& username : usernames) {
            if (!m_db.run(
                    QStringLiteral(
                        "INSERT INTO voice_participants (channel_id, user_id, joined_at) VALUES (?, ?, ?)"),
                    {demoChannelId(m_name, channel), demoUserId(username), at++}))
                return false;
        }
        return true;
    }

    // `idKey` tells apart commands of one name from different bots; the first one keeps the plain
    // name, as it had before there were two.
    bool command(const QString& name, const QString& description, const QString& bot, const QString& options,
                 const QString& idKey = {}) {
        // Only the id uses idKey; the name column gets the plain name. That is how "roll" and
        // "roll@Game Bot" become two rows that are both called roll.
        return m_db.run(
            QStringLiteral("INSERT INTO commands (id, server_id, name, description, bot_display_name, "
                           "options) VALUES (?, ?, ?, ?, ?, ?)"),
            {demoCommandId(m_name, idKey.isEmpty() ? name : idKey), m_id, name, description, bot, options});
    }

    // A channel added to an existing category, after its last channel.
    bool addChannel(const QString& category, const ChannelSpec& channel) {
        const QString categoryId = stableId(QStringLiteral("category"), m_name + u'/' + category);
        // MAX without GROUP BY yields one row even when the category has no channels, and COALESCE
        // turns its NULL into 0, so the insert works there too. Text Channels already holds
        // positions 0 to 2, so slow-lane gets 3. categoryId is bound twice, as the new row's value
        // and as the filter, and the values must stay in the order of the question marks.
        return m_db.run(
            QStringLiteral("INSERT INTO channels (id, server_id, category_id, name, type, topic, position, "
                           "slowmode_seconds) SELECT ?, ?, ?, ?, ?, ?, COALESCE(MAX(position) + 1, 0), ? "
                           "FROM channels WHERE category_id = ?"),
            {demoChannelId(m_name, channel.name), m_id, categoryId, channel.name, channel.type,
             nullIfEmpty(channel.topic), channel.slowmodeSeconds, categoryId});
    }

private:
    Database& m_db;
    QString m_name;
    QString m_id;
    qint64 m_createdAt;
};

// The crowd that makes the community server feel real: enough members for several pages.
constexpr int kCrowdSize = 240;

// Pads to three digits, so 7 gives member007 and sorting by text equals sorting by number up to
// 999.
QString crowdUsername(int i) {
    return QStringLiteral("member%1").arg(i, 3, 10, QLatin1Char('0'));
}

bool seedCrowd(UserRepository& users, const QString& passwordHash, qint64 now) {
    static const QStringList firstNames{"Ada",  "Bora",  "Cem", "Deniz", "Ece",   "Femi", "Gus",
                                        "Hale", "Ivo",   "Jin", "Kaan",  "Lea",   "Mina", "Nils",
                                        "Oya",  "Pavel", "Rui", "Selin", "Tomas", "Umut"};
    static const QStringList lastNames{"Aksoy", "Brandt", "Costa", "Duman",   "Eriksen", "Fischer",
                                       "Güler", "Horvat", "Ilgaz", "Janssen", "Keller"};
    // Three of the six entries are offline, so half of the crowd, 120 of 240, is.
    static const QStringList statuses{"online", "offline", "idle", "offline", "dnd", "offline"};
    for (int i = 1; i <= kCrowdSize; ++i) {
        const QString username = crowdUsername(i);
        // The first name changes with each i, the last name every 20: member001 is Bora Aksoy,
        // member020 is Ada Brandt. There are 20 * 11 = 220 pairs, so display names repeat from
        // member221 on, while usernames stay unique.
        const QString displayName =
            firstNames[i % firstNames.size()] + u' ' + lastNames[(i / firstNames.size()) % lastNames.size()];
        User user;
        user.id = demoUserId(username);
        user.username = username;
        user.displayName = displayName;
        user.email = username + QStringLiteral("@zephrin.local");
        user.passwordHash = passwordHash;
        user.status = statuses[i % statuses.size()];
        user.createdAtMs = now;
        if (!users.insert(user))
            return false;
    }
    return true;
}

bool seedCommunityServer(Database& db, qint64 now) {
    // The LL makes the product 64-bit: 90 days are 7776000000 ms, more than a 32-bit int can hold.
    ServerWriter s(db, QStringLiteral("Zephrin Community"), now - 90LL * 86'400'000);
    QList<MemberSpec> members{{"demo", {"Moderator"}, {}},
                              {"admin", {"Moderator"}, {}},
                              {"ayse.yilmaz", {"Contributor"}, {}},
                              {"mehmet_kaya", {}, {}},
                              {"elif-demir", {"Contributor"}, QStringLiteral("Elif ✦ Design")},
                              {"jonas.berg", {"Member"}, {}},
                              {"priya.nair", {"Contributor"}, {}},
                              {"mateo", {"Member"}, {}},
                              {"hana.sato", {}, {}},
                              {"liam_oconnor", {"Moderator"}, {}},
                              {"sofia.rossi", {"Member"}, {}},
                              {"kwame", {}, {}},
                              {"noor.haddad", {"Member"}, {}}};
    // Runs over the same range as seedCrowd, so each of these usernames has a user row. Every
    // seventh one gets the Member role, which makes 34 of 240.
    for (int i = 1; i <= kCrowdSize; ++i)
        members.append({crowdUsername(i), i % 7 == 0 ? QStringList{"Member"} : QStringList{}, {}});
    // The rules come in pairs, first a denial for everyone, then an allowance for Moderator.
    // Sending in #announcements and seeing the Staff category are thus granted back to moderators
    // only. The Staff pair sits on the category and not on its channel.
    return s.server("demo") &&
           s.roles({{"Moderator", "#E67E22", 3, kModeratorGrants, true},
                    {"Contributor", "#3498DB", 2, {"ManageChannelOrder"}, true},
                    {"Member", "", 1, {}, false}}) &&
           s.layout({{"Information",
                      {{"welcome", "text", "Start here: house rules and how to get help."},
                       {"announcements", "text", "Releases and community news."}}},
                     {"Text Channels",
                      {{"general", "text", "Anything about Zephrin goes."},
                       {"help", "text", "Stuck? Ask here, someone will answer."},
                       {"showcase", "text", {}}}},
                     {"Voice", {{"Lounge", "voice", {}}, {"Pair programming", "voice", {}}}},
                     {"Staff", {{"moderators", "text", "Moderation queue and decisions."}}}}) &&
           s.members(members, now - 80LL * 86'400'000) &&
           s.rule("#announcements", {}, {}, {"SendMessages"}) &&
           s.rule("#announcements", "Moderator", {"SendMessages"}, {}) &&
           s.rule("Staff", {}, {}, {"ViewChannel"}) && s.rule("Staff", "Moderator", {"ViewChannel"}, {}) &&
           s.inVoice("Lounge", {"ayse.yilmaz", "jonas.berg"}, now - 600'000) &&
           s.command("roll", "Rolls a die.", "Dice Bot", R"([{"name":"sides","required":false}])") &&
           s.command("remind", "Sets a reminder.", "Helper Bot",
                     R"([{"name":"when","required":true},{"name":"what","required":true}])");
}

bool seedGameNight(Database& db, qint64 now) {
    // The server dates from 60 days ago and its first member joins 50 days ago. When changing
    // either number keep the first one larger, or members would have joined before the server
    // existed.
    ServerWriter s(db, QStringLiteral("Game Night"), now - 60LL * 86'400'000);
    return s.server("mehmet_kaya") &&
           s.roles({{"Admin", "#E74C3C", 5, {"Administrator"}, false},
                    {"Moderator",
                     "#2ECC71",
                     3,
                     {"KickMembers", "MuteMembers", "TimeoutMembers", "MoveMembers"},
                     true},
                    {"Squad", "#9B59B6", 2, {}, true}}) &&
           s.layout(
               {{{}, {{"rules", "text", "Be kind, no cheating, have fun."}}},
                {"Lobby",
                 {{"general", "text", "Friday nights, 21:00."},
                  {"looking-for-group", "text", {}},
                  {"clips", "text", "Post your best plays."}}},
                {"Voice", {{"Squad 1", "voice", {}}, {"Squad 2", "voice", {}}, {"AFK", "voice", {}}}}}) &&
           s.members({{"demo", {"Moderator"}, {}},
                      {"mehmet_kaya", {"Admin"}, {}},
                      {"sofia.rossi", {"Squad"}, QStringLiteral("Sofi")},
                      {"mateo", {"Squad"}, {}},
                      {"kwame", {"Squad"}, {}},
                      {"hana.sato", {}, {}},
                      {"jonas.berg", {}, {}},
                      {"liam_oconnor", {}, {}},
                      {"ayse.yilmaz", {}, {}}},
                     now - 50LL * 86'400'000) &&
           s.inVoice("Squad 1", {"sofia.rossi", "mateo", "kwame"}, now - 900'000);
}

bool seedDesignStudio(Database& db, qint64 now) {
    ServerWriter s(db, QStringLiteral("Design Studio"), now - 40LL * 86'400'000);
    // The Team-only pair follows the same pattern with Lead as the exempt role. The demo user has
    // no role here and so gets only the denial.
    return s.server("elif-demir") &&
           s.roles({{"Lead", "#F1C40F", 4, {"ManageServerSettings", "ManageRoles", "EditChannels"}, true},
                    {"Designer", "#1ABC9C", 2, {}, true}}) &&
           s.layout({{"Studio",
                      {{"critique", "text", "Post work in progress; be specific."},
                       {"inspiration", "text", {}},
                       {"Studio", "voice", {}}}},
                     {"Team-only", {{"leads", "text", "Planning for the leads."}}}}) &&
           s.members({{"demo", {}, {}},
                      {"elif-demir", {"Lead"}, {}},
                      {"hana.sato", {"Designer"}, {}},
                      {"noor.haddad", {"Designer"}, {}},
                      {"priya.nair", {}, {}}},
                     now - 30LL * 86'400'000) &&
           s.rule("Team-only", {}, {}, {"ViewChannel"}) && s.rule("Team-only", "Lead", {"ViewChannel"}, {});
}

bool seedOpenSourceLounge(Database& db, qint64 now) {
    // The demo user has a different standing from server to server: Moderator in Zephrin Community
    // and Game Night, no role in Design Studio, and Maintainer with Administrator here. One login
    // therefore meets several permission sets.
    ServerWriter s(db, QStringLiteral("Open Source Lounge"), now - 20LL * 86'400'000);
    return s.server("liam_oconnor") &&
           s.roles({{"Maintainer", "#8E44AD", 4, {"Administrator"}, true},
                    {"Contributor", "#27AE60", 2, {}, true}}) &&
           s.layout({{"Projects",
                      {{"general", "text", "Open source chatter."},
                       {"cpp", "text", "C++ and Qt."},
                       {"rust", "text", {}},
                       {"releases", "text", "Release notes land here."}}},
                     {"Voice", {{"Office hours", "voice", {}}}}}) &&
           s.members({{"demo", {"Maintainer"}, {}},
                      {"liam_oconnor", {"Maintainer"}, {}},
                      {"mateo", {"Contributor"}, {}},
                      {"priya.nair", {"Contributor"}, {}},
                      {"jonas.berg", {}, {}},
                      {"kwame", {}, {}}},
                     now - 10LL * 86'400'000);
}

} // namespace

QString demoServerId(const QString& name) {
    return stableId(QStringLiteral("server"), name);
}

// The server name is needed because three of the servers have a "general". The category is not
// part of the id, so a channel name can be used once per server, text and voice taken together.
QString demoChannelId(const QString& serverName, const QString& channelName) {
    return stableId(QStringLiteral("channel"), serverName + u'/' + channelName);
}

QString demoRoleId(const QString& serverName, const QString& roleName) {
    return stableId(QStringLiteral("role"), serverName + u'/' + roleName);
}

QString demoCommandId(const QString& serverName, const QString& key) {
    return stableId(QStringLiteral("command"), serverName + u'/' + key);
}

// Added later, so data folders seeded before get them too.
bool seedDemoBotsAndSlowMode(Database& database) {
    // The 0 is never stored, since only server() reads the creation time and it is not called
    // here. The server and its Text Channels category must already exist under these names,
    // because the ids are recomputed from them.
    ServerWriter s(database, QStringLiteral("Zephrin Community"), 0);
    return s.command("roll", "Rolls dice in NdM notation.", "Game Bot",
                     R"([{"name":"dice","required":false}])", QStringLiteral("roll@Game Bot")) &&
           s.addChannel("Text Channels",
                        {"slow-lane", "text", "One message per 30 seconds: think before you type.", 30});
}

bool seedDemoCommunity(Database& database, UserRepository& users, const QString& passwordHash, qint64 nowMs) {
    return seedCrowd(users, passwordHash, nowMs) && seedCommunityServer(database, nowMs) &&
           seedGameNight(database, nowMs) && seedDesignStudio(database, nowMs) &&
           seedOpenSourceLounge(database, nowMs);
}
