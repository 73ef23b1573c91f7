/*
 * Writes the demo servers' message histories, reactions and read positions. Each channel's history
 * is first built as a list of Line values, and a message's index in that list determines its id,
 * which replies, reactions and read states use to refer to it. HistoryWriter turns the lists into
 * rows; one seeding function per server supplies them, and channels that no longer exist are
 * passed over. Random choices come from a generator with a fixed seed and times are counted back
 * from the caller's clock, so another run yields the same conversation moved in time. Everything
 * runs inside one transaction call, and the first failing write ends the work with false.
 */
#include "seed/demo_messages.h"

#include "db/database.h"
#include "seed/demo_community.h"
#include "seed/demo_users.h"

#include <QRandomGenerator>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>

namespace {

constexpr qint64 kMinute = 60'000;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;
// With this fixed, authors, texts, gaps and reactions come out the same each time. Adding,
// removing or reordering a draw changes the choices that follow it.
constexpr quint32 kRandomSeed = 20'240'611;

const QString kCommunity = QStringLiteral("Zephrin Community");
const QString kGameNight = QStringLiteral("Game Night");
const QString kDesignStudio = QStringLiteral("Design Studio");
const QString kLounge = QStringLiteral("Open Source Lounge");

// The token carries the user's id and not the name, so the text stored in the message has no
// readable name in it.
QString userMention(const QString& username) {
    return QStringLiteral("<@%1>").arg(demoUserId(username));
}

QString roleMention(const QString& serverName, const QString& roleName) {
    return QStringLiteral("<@&%1>").arg(demoRoleId(serverName, roleName));
}

// One seeded message. Replies name their target by its index in the same channel.
struct Line {
    QString author; // user name
    QString content;
    // Milliseconds on the same clock as the nowMs passed to seedDemoMessages.
    qint64 at = 0;
    // An index into the same list, with -1 for no reply. In the lists built here it points
    // backwards, so the target's row is written before the reply's.
    int replyTo = -1;
    bool deleted = false;
    bool edited = false;
    bool pinned = false;
    // The forwarded names are stored as plain text and not as ids; empty ones become NULL.
    QString forwardedFromChannel;
    QString forwardedFromAuthor;
};

// Lines by age: minutes before now.
struct Said {
    const char* author;
    QString content;
    qint64 minutesAgo;
};

// Keeps the given order, which fixes the message ids. Entries should therefore run from oldest to
// newest, that is, with falling minutesAgo.
QList<Line> lines(qint64 now, const QList<Said>& said) {
    QList<Line> list;
    for (const Said& s : said)
        list.append({QString::fromUtf8(s.author), s.content, now - s.minutesAgo * kMinute});
    return list;
}

// Writes histories with statements prepared once; every write must succeed.
class HistoryWriter {
public:
    // Both statements use positional placeholders, so the bind numbers further down must follow
    // these column lists. The writer keeps a reference to the database and must not outlive it.
    explicit HistoryWriter(Database& db)
        : m_db(db)
        , m_message(db.prepare(QStringLiteral(
              "INSERT INTO messages (id, channel_id, author_id, content, created_at, edited_at, is_deleted, "
              "pinned_at, reply_to_message_id, forwarded_from_channel_name, forwarded_from_author_name) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")))
        , m_reaction(db.prepare(QStringLiteral("INSERT INTO message_reactions (message_id, user_id, emoji, "
                                               "created_at) VALUES (?, ?, ?, ?)"))) {}

    // False when the channel is gone (a server deleted before this seed ran): nothing to write.
    bool exists(const QString& server, const QString& channel) const {
        return m_db
            .exec(QStringLiteral("SELECT 1 FROM channels WHERE id = ?"), {demoChannelId(server, channel)})
            .next();
    }

    // Writes the whole list of one channel. Ids count from index 0, so a second call for the same
    // channel would produce the same ids again; a channel's messages have to be in one list.
    bool history(const QString& server, const QString& channel, const QList<Line>& lines) {
        const QString channelId = demoChannelId(server, channel);
        // Typed null values bind as SQL NULL. The same statement is reused for each line, so every
        // position is bound anew each time and nothing carries over from the line before.
        const QVariant none(QMetaType::fromType<QString>());
        const QVariant noTime(QMetaType::fromType<qlonglong>());
        for (int i = 0; i < lines.size(); ++i) {
            const Line& line = lines[i];
            m_message.bindValue(0, demoMessageId(server, channel, i));
            m_message.bindValue(1, channelId);
            m_message.bindValue(2, demoUserId(line.author));
            // A deleted message keeps its row, so replies to it still have a target, but its text
            // is stored as an empty string and not as NULL.
            m_message.bindValue(3, line.deleted ? QStringLiteral("") : line.content);
            m_message.bindValue(4, line.at);
            // An edit is dated three minutes after the message and a pin one hour after. Pinned
            // lines should be older than an hour, or the pin would lie in the future.
            m_message.bindValue(5, line.edited ? QVariant(line.at + 3 * kMinute) : noTime);
            m_message.bindValue(6, line.deleted);
            m_message.bindValue(7, line.pinned ? QVariant(line.at + kHour) : noTime);
            m_message.bindValue(8, line.replyTo >= 0 ? QVariant(demoMessageId(server, channel, line.replyTo))
                                                     : none);
            m_message.bindValue(9, line.forwardedFromChannel.isEmpty() ? none
                                                                       : QVariant(line.forwardedFromChannel));
            m_message.bindValue(10, line.forwardedFromAuthor.isEmpty() ? none
                                                                       : QVariant(line.forwardedFromAuthor));
            if (!m_message.exec())
                return false;
        }
        return true;
    }

    // One row per user, each a millisecond later than the one before, so the order of the names is
    // kept in created_at. Callers must not repeat a name for the same message and emoji.
    bool react(const QString& messageId, const QString& emoji, const QStringList& usernames, qint64 at) {
        for (const QString& username : usernames) {
            m_reaction.bindValue(0, messageId);
            m_reaction.bindValue(1, demoUserId(username));
            m_reaction.bindValue(2, emoji);
            m_reaction.bindValue(3, at++);
            if (!m_reaction.exec())
                return false;
        }
        return true;
    }

    // The message id is computed from the index without a lookup, so a wrong index would go
    // unnoticed here. Callers write the channel's history first.
    bool readUpTo(const QString& username, const QString& server, const QString& channel, int index,
                  qint64 at) {
        return m_db.run(QStringLiteral("INSERT INTO read_states (user_id, channel_id, last_read_message_id, "
                                       "last_read_at) VALUES (?, ?, ?, ?)"),
                        {demoUserId(username), demoChannelId(server, channel),
                         demoMessageId(server, channel, index), at});
    }

private:
    Database& m_db;
    QSqlQuery m_message;
    QSqlQuery m_reaction;
};

// --- Zephrin Community #general: a long, lively history ---

const QStringList kChatter{
    "Good morning everyone ☀️",
    "Has anyone tried the new build on Wayland yet?",
    "The dark theme looks great on my laptop",
    "Is there a way to mute a channel for a few hours?",
    "I pushed a fix for the crash when leaving a voice channel",
    "Reviewing the pull request now 👀",
    "Thanks, that solved it!",
    "lol 😂",
    "Coffee break, back in 10 ☕",
    "Does the client remember the window size between starts?",
    "The release notes are up, have a look",
    "Anyone up for pair programming this afternoon?",
    "I can reproduce it on Debian 12 as well",
    "Which Qt version do we build against now?",
    "That screenshot is gorgeous 😍",
    "Keyboard shortcuts in the composer would be nice",
    "Ctrl+K opens the quick switcher, by the way",
    "Welcome to all the new folks 👋",
    "The unread markers are so much better now",
    "Typing indicator feels snappy today",
    "Nice work on the onboarding flow 🎉",
    "I'll write up the meeting notes",
    "Can someone double-check the Turkish strings?",
    "Ship it 🚀",
    "+1",
    "Agreed, let's keep it simple",
    "Scrolling through long history is smooth now",
    "Where do I report a bug?",
    "Try signing out and in again, that refreshes the token",
    "🔥🔥🔥",
    "Günaydın herkese! ☀️",
    "Yeni sürüm harika olmuş 👏",
    "Bu hatayı ben de görüyorum, yarın bakarım",
    "Teşekkürler, çok işime yaradı 🙏",
    "Akşam oyun var mı? 🎮",
    "Türkçe çeviride bir yazım hatası buldum",
    "Kahve molası ☕",
    "Çok güzel görünüyor, eline sağlık",
    "Toplantı notlarını paylaştım",
    "Hadi bakalım, yayına alalım 🚀",
    "Şu an test ediyorum, birazdan haber veririm",
    "İyi geceler 🌙",
};

// Repeated names weigh the draw: three people appear twice among the 16 entries, so each of them
// starts 2 in 16 of the new turns on average, and the others 1 in 16.
const QStringList kAuthors{"ayse.yilmaz", "ayse.yilmaz", "mehmet_kaya",  "elif-demir",
                           "jonas.berg",  "jonas.berg",  "priya.nair",   "mateo",
                           "mateo",       "hana.sato",   "liam_oconnor", "sofia.rossi",
                           "kwame",       "noor.haddad", "demo",         "admin"};

const QStringList kEmojis{"👍", "❤️", "😂", "🎉", "🚀", "👀", "🙏", "🔥"};

// Demo is left out, so the random reactions never include one of demo's own.
const QStringList kReactors{"ayse.yilmaz", "mehmet_kaya", "elif-demir",   "jonas.berg",  "priya.nair",
                            "mateo",       "hana.sato",   "liam_oconnor", "sofia.rossi", "kwame"};

// Positions of the messages that show one feature each; the tail is the newest four.
struct GeneralMarks : DemoMessageMarks {
    // These indexes must stay below the number of generated messages, which is
    // kDemoGeneralMessageCount less the three recent ones, because they are used to index the list
    // before those are appended.
    static constexpr int kEveryone = 40;
    static constexpr int kLink = 120;
    static constexpr int kDeleted = 2500;
    static constexpr int kReplyToDeleted = 2503;
    static constexpr int kForward = 2600;
    static constexpr int kDemoReacted = 2980;
};

// Works in three steps: draw authors, texts and gaps; turn the gaps into times; then overwrite
// chosen positions with the messages that show a feature. Since the overwriting comes last and
// leaves the times alone, the marked messages fit into the sequence without disturbing it.
QList<Line> generalHistory(qint64 now, QRandomGenerator& rng) {
    using M = GeneralMarks;
    const int count = kDemoGeneralMessageCount;
    const int tail = 3; // unread by demo, all within the last hour
    const int body = count - tail;

    QList<Line> history;
    history.reserve(count);
    QList<qint64> gaps;
    QList<bool> continued;
    for (int i = 0; i < body; ++i) {
        Line line;
        // About a third of the messages continue the previous author's turn. The test on i comes
        // first because the first message has no predecessor.
        const bool burst = i > 0 && rng.bounded(100) < 35;
        line.author = burst ? history.last().author : kAuthors[rng.bounded(int(kAuthors.size()))];
        line.content = kChatter[rng.bounded(int(kChatter.size()))];
        // About 4 in 100 messages answer one of the 15 before them: at i = 100 a draw of 3 gives
        // 96. Starting after 20 keeps the target from going below index 0.
        if (i > 20 && rng.bounded(100) < 4)
            line.replyTo = i - 1 - rng.bounded(15);
        continued.append(burst);
        // Within a turn the gap is 20 to 120 seconds; between turns it is 5 to 90 minutes before
        // scaling.
        gaps.append(burst ? 20'000 + rng.bounded(100'000) : 5 * kMinute + rng.bounded(int(85 * kMinute)));
        history.append(line);
    }

    // Spread the conversation gaps over 80 days; bursts keep their seconds.
    const qint64 start = now - 80 * kDay + 6 * kHour;
    const qint64 end = now - 2 * kHour;
    qint64 burstTime = 0;
    qint64 spreadTime = 0;
    // Adds each gap to one of two totals. It starts at 1 because the gap drawn for the first
    // message is not used.
    for (int i = 1; i < body; ++i)
        (continued[i] ? burstTime : spreadTime) += gaps[i];
    // Stretches only the gaps between turns so that the last message lands at the end time. The
    // span is 80 days less 8 hours, or 1912 hours; with 12 hours of bursts and 1000 hours of other
    // gaps the scale is 1.9, and a 10-minute gap becomes 19 minutes. Rounding down to whole
    // milliseconds can only make the end slightly earlier.
    const double scale = double(end - start - burstTime) / double(spreadTime);
    qint64 at = start;
    for (int i = 0; i < body; ++i) {
        if (i > 0)
            at += continued[i] ? gaps[i] : qint64(gaps[i] * scale);
        history[i].at = at;
    }

    // Replaces author and text and clears a reply target the random pass may have set; the time
    // stays. A wanted replyTo must therefore be assigned after this call, as is done below.
    const auto set = [&](int index, const QString& author, const QString& content) {
        history[index].author = author;
        history[index].content = content;
        history[index].replyTo = -1;
    };
    set(M::kEveryone, "liam_oconnor",
        "@everyone the community server is open! Be kind, stay on topic, and say hi 👋");
    history[M::kEveryone].pinned = true;
    set(M::kLink, "jonas.berg",
        "Background reading on the toolkit we build on (see https://en.wikipedia.org/wiki/Qt_(software)).");
    set(M::kRoleMention, "priya.nair",
        roleMention(kCommunity, "Moderator") + " could someone look at the spam in #help?");
    set(M::kWelcomeMention, "ayse.yilmaz",
        userMention("demo") + " welcome aboard! Ping me if you get stuck.");
    set(M::kWelcomeMention + 1, "demo", "Thanks " + userMention("ayse.yilmaz") + " 🙌");
    history[M::kWelcomeMention + 1].replyTo = M::kWelcomeMention;
    set(1500, "noor.haddad",
        "Roadmap for the next quarter: message search, threads and better notifications. Feedback welcome!");
    history[1500].pinned = true;
    set(M::kDeleted, "mateo", "oops, wrong channel");
    // The text above exists only in memory, since the writer stores deleted messages with empty
    // content.
    history[M::kDeleted].deleted = true;
    set(M::kReplyToDeleted, "kwame", "What did I miss? 😅");
    history[M::kReplyToDeleted].replyTo = M::kDeleted;
    set(M::kForward, "liam_oconnor", "Version 0.9 is out: faster start-up and a new member list.");
    history[M::kForward].forwardedFromChannel = "announcements";
    // This is a display name and not a user name like those in the author field, because the
    // column takes the text as it is.
    history[M::kForward].forwardedFromAuthor = "Noor Haddad";
    set(2900, "elif-demir", "New icon set is in. Türkçe ve İngilizce etiketler de güncellendi ✨");
    history[2900].pinned = true;
    for (int edited : {50, 800, 2700, 2950})
        history[edited].edited = true;
    set(M::kDemoReacted, "hana.sato", "The new member list is so fast 😍");
    set(M::kDemoMentioned, "sofia.rossi", userMention("demo") + " are you joining the stream tonight?");
    set(M::kLastRead, "demo", "I'll be around, see you all later!");

    const QList<Said> newest{
        {"jonas.berg", userMention("demo") + " quick question about the release checklist", 55},
        {"ayse.yilmaz", "Yeni sürümde okunmamış mesaj sayıları doğru görünüyor 👍", 30},
        {"mateo", "Reminder: retro at 16:00 @here", 10},
    };
    // The number of entries above must equal the tail constant; only then does the list have
    // kDemoGeneralMessageCount messages. They follow the last-read mark, which makes them unread
    // for demo.
    history.append(lines(now, newest));
    return history;
}

// The generator is shared: the history takes its draws first and the reactions continue from
// there. If #general is gone, no numbers are drawn at all.
bool seedCommunity(HistoryWriter& w, qint64 now, QRandomGenerator& rng) {
    using M = GeneralMarks;
    if (w.exists(kCommunity, "general")) {
        const QList<Line> history = generalHistory(now, rng);
        if (!w.history(kCommunity, "general", history))
            return false;
        for (int i = 0; i < history.size(); ++i) {
            // About 5 in 100 messages get random reactions. Deleted messages are left out, and so
            // is the one whose reactions are fixed below, since a random 👍 from the same person
            // would repeat a row.
            if (history[i].deleted || i == M::kDemoReacted || rng.bounded(100) >= 5)
                continue;
            const int users = 1 + rng.bounded(5);
            QStringList reactors;
            for (int u = 0; u < users; ++u) {
                // Steps of three through ten names give the offsets 0, 3, 6, 9 and 2, so i = 7
                // picks 7, 0, 3, 6 and 9 without a repeat. A list of nine names would repeat at
                // the fourth step; the check below covers such a change.
                const QString& reactor = kReactors[(i + u * 3) % kReactors.size()];
                if (!reactors.contains(reactor))
                    reactors.append(reactor);
            }
            const QString& emoji = kEmojis[rng.bounded(int(kEmojis.size()))];
            if (!w.react(demoMessageId(kCommunity, "general", i), emoji, reactors, history[i].at + kMinute))
                return false;
        }
        const QString reacted = demoMessageId(kCommunity, "general", M::kDemoReacted);
        const qint64 at = history[M::kDemoReacted].at + kMinute;
        // Someone waves back at demo's last message (a reaction notification points here).
        const qint64 lastReadAt = history[M::kLastRead].at;
        // The 👍 rows take the times at, at + 1 and at + 2, so starting 🎉 at + 10 puts it after
        // them. The 👋 on the last-read message cannot clash with a random reaction because kEmojis
        // does not contain it.
        if (!w.react(reacted, "👍", {"ayse.yilmaz", "demo", "jonas.berg"}, at) ||
            !w.react(reacted, "🎉", {"mateo"}, at + 10) ||
            !w.react(demoMessageId(kCommunity, "general", M::kLastRead), "👋", {"kwame"},
                     lastReadAt + 20 * kMinute) ||
            !w.readUpTo("demo", kCommunity, "general", M::kLastRead, history[M::kLastRead].at + kMinute))
            return false;
    }

    // #help: demo read up to the question of 2 hours ago; twelve answers came since.
    if (w.exists(kCommunity, "help")) {
        QList<Line> help;
        const QStringList askers{"kwame", "sofia.rossi", "hana.sato", "mateo"};
        const QStringList helpers{"ayse.yilmaz", "priya.nair", "jonas.berg", "liam_oconnor"};
        const QStringList questions{
            "How do I change my avatar?",           "The app does not start after the update",
            "Bildirimler gelmiyor, ne yapmalıyım?", "Can I move a channel to another category?",
            "Where are the logs stored?",           "Sesli kanalda mikrofonum çalışmıyor"};
        // Answers pair with questions by position, so both lists must keep the same length and
        // order.
        const QStringList answers{"Settings → Profile, then drop an image on the avatar",
                                  "Which distribution? Can you share the log?",
                                  "Bildirim izinlerini sistem ayarlarından kontrol et",
                                  "Yes, drag it in the channel list if you may edit channels",
                                  "In the data folder, next to the database",
                                  "Ses ayarlarından doğru girişi seçtiğine emin ol"};
        // Twelve threads of four: a question and three replies to it. At i = 9 the line replies to
        // 8 and takes answer 9 / 4 = 2, which matches question 2 asked at i = 8. Steps of 10 hours
        // from 20 days ago end 10 hours before now, ahead of the question added next.
        for (int i = 0; i < 48; ++i) {
            const bool question = i % 4 == 0;
            const qint64 at = now - 20 * kDay + qint64(i) * 10 * kHour;
            help.append({question ? askers[(i / 4) % askers.size()] : helpers[i % helpers.size()],
                         question ? questions[(i / 4) % questions.size()] : answers[(i / 4) % answers.size()],
                         at, question ? -1 : i - i % 4});
        }
        help.append({"kwame", "How do I get the unread badge to go away?", now - 2 * kHour - 30 * kMinute});
        // Taken before the new answers are appended, so it is the index of kwame's question, 48.
        // The twelve lines added after it are demo's unread ones.
        const int lastRead = int(help.size()) - 1;
        // The answers run from 2 hours ago to 21 minutes ago in steps of 9 minutes. Only the first
        // is a formal reply to the question.
        for (int i = 0; i < 12; ++i)
            help.append({helpers[i % helpers.size()],
                         i == 0 ? QStringLiteral("Open the channel and scroll to the bottom")
                                : answers[i % answers.size()],
                         now - 2 * kHour + qint64(i) * 9 * kMinute, i == 0 ? lastRead : -1});
        if (!w.history(kCommunity, "help", help) ||
            !w.readUpTo("demo", kCommunity, "help", lastRead, help[lastRead].at + kMinute))
            return false;
    }

    // Ages are in minutes, so a subtraction means later: 80 * 24 * 60 - 2 is two minutes after the
    // message of 80 days ago. Demo has read these channels to their last line.
    const QList<std::pair<QString, QList<Said>>> readChannels{
        {"welcome",
         {{"liam_oconnor",
           "Welcome to Zephrin Community! Read the rules below and introduce yourself in #general.",
           80 * 24 * 60},
          {"liam_oconnor", "1. Be kind. 2. No spam. 3. English or Turkish, both welcome.", 80 * 24 * 60 - 2},
          {"noor.haddad", "Hoş geldiniz! Sorularınız için #help kanalını kullanabilirsiniz.", 79 * 24 * 60}}},
        {"announcements",
         {{"noor.haddad", "Version 0.8 is out: voice channels and screen sharing.", 40 * 24 * 60},
          {"noor.haddad", "Version 0.9 is out: faster start-up and a new member list.", 6 * 24 * 60},
          {"admin", "Maintenance window on Sunday 02:00–03:00 UTC.", 3 * 24 * 60}}},
        {"moderators",
         {{"liam_oconnor", "Two spam accounts banned overnight.", 5 * 24 * 60},
          {"demo", "Thanks! I'll keep an eye on #help.", 5 * 24 * 60 - 30},
          {"admin", roleMention(kCommunity, "Moderator") + " new report queue is live.", 2 * 24 * 60}}},
    };
    for (const auto& [channel, said] : readChannels) {
        if (!w.exists(kCommunity, channel))
            continue;
        const QList<Line> history = lines(now, said);
        if (!w.history(kCommunity, channel, history) ||
            !w.readUpTo("demo", kCommunity, channel, int(history.size()) - 1, history.last().at + kMinute))
            return false;
    }
    // The welcome message stays on top of the pins.
    return !w.exists(kCommunity, "welcome") ||
           w.react(demoMessageId(kCommunity, "welcome", 0), "👋", {"ayse.yilmaz", "kwame", "hana.sato"},
                   now - 79 * kDay);
}

// A channel's history read by demo up to `unread` messages before its end.
bool seedRead(HistoryWriter& w, const QString& server, const QString& channel, const QList<Line>& history,
              int unread) {
    // A missing channel counts as success, so the && chains of the callers go on to the next
    // channel.
    if (!w.exists(server, channel))
        return true;
    // For #looking-for-group, nine lines with 5 unread give index 3, demo's own "Sure, after
    // dinner". The unread number must be smaller than the length of the history, or the index
    // would be negative.
    const int lastRead = int(history.size()) - 1 - unread;
    return w.history(server, channel, history) &&
           w.readUpTo("demo", server, channel, lastRead, history[lastRead].at + kMinute);
}

bool seedGameNight(HistoryWriter& w, qint64 now) {
    QList<Said> general;
    const QStringList talk{
        "Friday 21:00, who's in?",     "Ben varım 🎮",          "Count me in",
        "Need one more for the squad", "GG everyone 🏆",        "That last round was wild 😂",
        "Bu hafta hangi oyun?",        "Let's try the new map"};
    const QStringList players{"mehmet_kaya", "sofia.rossi", "mateo", "kwame", "demo", "jonas.berg"};
    // One message a day, from 45 days ago to 6 days ago. The authors stay blank here and are
    // filled in by the next loop.
    for (int i = 0; i < 40; ++i)
        general.append({"", talk[i % talk.size()], qint64(45 - i) * 24 * 60});
    QList<Line> generalLines = lines(now, general);
    // Since 5 and 6 share no factor, the steps visit all six players before repeating: 0, 5, 4, 3,
    // 2, 1. Changing the number of players to a multiple of 5 would leave some of them silent.
    for (int i = 0; i < generalLines.size(); ++i)
        generalLines[i].author = players[(i * 5) % players.size()];

    QList<Line> lfg = lines(now, {{"kwame", "LFG ranked, 2 spots", 3 * 24 * 60},
                                  {"demo", "I'm in tomorrow", 3 * 24 * 60 - 20},
                                  {"sofia.rossi", "Squad 1 tonight?", 24 * 60},
                                  {"demo", "Sure, after dinner", 24 * 60 - 15},
                                  {"mateo", "Anyone for a quick match?", 30},
                                  {"kwame", "Me! Give me 5 minutes", 26},
                                  {"sofia.rossi", "Joining Squad 1 🎧", 20},
                                  {"mehmet_kaya", "Ben de geliyorum", 14},
                                  {"mateo", "Starting in 2", 8}});
    // The mark is the index of the replying line, and its target is the line just above it. Adding
    // lines before it in the list means moving the mark too.
    lfg[DemoMessageMarks::kLookingForGroupReply].replyTo = DemoMessageMarks::kLookingForGroupReply - 1;
    return seedRead(w, kGameNight, "rules",
                    lines(now, {{"mehmet_kaya", "1. Be kind. 2. No cheating. 3. Have fun.", 59 * 24 * 60},
                                {"mehmet_kaya", "Kurallar herkes için geçerli 🙂", 59 * 24 * 60 - 1}}),
                    0) &&
           seedRead(w, kGameNight, "general", generalLines, 0) &&
           seedRead(w, kGameNight, "looking-for-group", lfg, 5) &&
           seedRead(w, kGameNight, "clips",
                    lines(now, {{"sofia.rossi", "My best clutch so far: https://example.com/clips/42",
                                 7 * 24 * 60},
                                {"kwame", "Clean! 🔥", 7 * 24 * 60 - 5}}),
                    0);
}

// Most of #critique is older than demo's membership; demo never opened it, so only what came
// since joining is unread.
bool seedDesignStudio(HistoryWriter& w, qint64 now) {
    if (w.exists(kDesignStudio, "critique")) {
        const QStringList designers{"elif-demir", "hana.sato", "noor.haddad", "priya.nair"};
        const QStringList notes{"New onboarding screens are up for review",
                                "The spacing on the cards feels tight",
                                "Renk paleti çok iyi olmuş",
                                "Could we try a larger avatar in the header?",
                                "Updated the icons, have a look",
                                "Bu versiyon daha okunaklı"};
        QList<Line> critique;
        // Runs exactly to the mark, so the welcome appended next gets that index and its id
        // matches. At 5 hours a step from 39 days ago, the mark may be at most 164 for these lines
        // to stay older than the welcome of 5 days ago.
        for (int i = 0; i < DemoMessageMarks::kCritiqueWelcome; ++i)
            critique.append({designers[i % designers.size()], notes[i % notes.size()],
                             now - 39 * kDay + qint64(i) * 5 * kHour});
        critique.append({"elif-demir",
                         "Welcome " + userMention("demo") + "! Feedback from outside the team is gold.",
                         now - 5 * kDay});
        critique.append({"hana.sato", "Posted the dark mode mock-ups 🌙", now - 4 * kDay});
        critique.append({"noor.haddad", "Looks great, ship it to the beta", now - kDay});
        // Only the history is written, with no read state for demo; seedRead would add one.
        if (!w.history(kDesignStudio, "critique", critique))
            return false;
    }
    if (w.exists(kDesignStudio, "inspiration") &&
        !w.history(kDesignStudio, "inspiration",
                   lines(now, {{"hana.sato", "Swiss posters never get old", 35 * 24 * 60},
                               {"elif-demir", "Bu renk geçişlerine bayıldım", 33 * 24 * 60}})))
        return false;
    // A missing #leads ends the function with success. As with the two channels above, no read
    // position is stored.
    return !w.exists(kDesignStudio, "leads") ||
           w.history(kDesignStudio, "leads",
                     lines(now, {{"elif-demir", "Hiring plan draft is in the drive", 3 * 24 * 60}}));
}

bool seedLounge(HistoryWriter& w, qint64 now) {
    QList<Line> general;
    const QStringList people{"liam_oconnor", "mateo", "priya.nair", "jonas.berg", "kwame", "demo"};
    const QStringList talk{"Merged, thanks for the patch!",
                           "CI is green again ✅",
                           "Who reviews the docs change?",
                           "Hacktoberfest ideas?",
                           "Açık kaynak katkıları için teşekkürler 🙏",
                           "Rebased on main"};
    // Both lists have six entries, so each person keeps repeating one text. The times run from 9
    // days ago in steps of 6 hours and end 42 hours before now.
    for (int i = 0; i < 30; ++i)
        general.append(
            {people[i % people.size()], talk[i % talk.size()], now - 9 * kDay + qint64(i) * 6 * kHour});
    // In #releases one unread message remains, the one from 10 minutes ago; the other two channels
    // are read to the end.
    return seedRead(w, kLounge, "general", general, 0) &&
           seedRead(w, kLounge, "cpp",
                    lines(now, {{"mateo", "Anyone using C++20 modules in production?", 8 * 24 * 60},
                                {"liam_oconnor",
                                 "Not yet. Qt's history is a good read though (https://en.wikipedia.org/wiki/"
                                 "Qt_(software)).",
                                 8 * 24 * 60 - 10},
                                {"priya.nair", "QCoro makes coroutines with Qt pleasant", 2 * 24 * 60}}),
                    0) &&
           seedRead(w, kLounge, "releases",
                    lines(now, {{"liam_oconnor", "zephrin-localservice 0.3: messages and read states",
                                 5 * 24 * 60},
                                {"liam_oconnor", "zephrin 0.9.1: bug fixes", 2 * 24 * 60},
                                {"liam_oconnor", "zephrin 0.9.2: faster history loading 🚀", 10}}),
                    1);
}

} // namespace

// Hashes server, channel and index into a version 5 UUID, so the id can be worked out without a
// query. Inserting a line into a history shifts the ids of all lines after it, and the marks and
// read positions must move with them.
QString demoMessageId(const QString& serverName, const QString& channelName, int index) {
    static const QUuid kNamespace(QStringLiteral("3d5a7c91-8e2b-5f40-a6d3-1c9e8b7f6a52"));
    return QUuid::createUuidV5(kNamespace,
                               QStringLiteral("message:%1/%2/%3").arg(serverName, channelName).arg(index))
        .toString(QUuid::WithoutBraces);
}

bool seedDemoMessages(Database& database, qint64 nowMs) {
    // The writer lives inside the lambda, so its prepared statements are destroyed before the
    // transaction call receives the result. The && chain stops at the first server that fails, and
    // that false is what the lambda returns.
    return database.transaction([&] {
        HistoryWriter writer(database);
        QRandomGenerator rng(kRandomSeed);
        return seedCommunity(writer, nowMs, rng) && seedGameNight(writer, nowMs) &&
               seedDesignStudio(writer, nowMs) && seedLounge(writer, nowMs);
    });
}
