/*
 * Generates repeatable chat history and provides a timeline model to show it in. Every message is
 * computed from its number alone, so the same range gives the same bytes on each run. A benchmark
 * picks a range, gets it as response bytes, parses them and puts the result into the lists of a
 * Timeline under the shared channel id, where the attached model picks it up. The functions and
 * constants are inline so that several source files can include them.
 */
#pragma once

#include "community/community_store.h"
#include "community/unread_store.h"
#include "i18n/i18n.h"
#include "messaging/message_list_model.h"
#include "messaging/message_lists.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zephrin::bench {

using namespace Qt::StringLiterals;

inline const QString kChannel = u"channel"_s;
inline const QString kServer = u"server"_s;

// One message as the service sends it; every seventh mentions someone, every eleventh replies,
// every thirteenth carries reactions.
inline QJsonObject messageJson(int n) {
    // Ten entries mixing plain ASCII, Turkish letters, an emoji outside the 16-bit range and a
    // link, so the text is not uniformly cheap to handle.
    static const QStringList words{
        u"ship"_s, u"it"_s,    u"today"_s, u"çalışıyor"_s, u"🎉"_s,
        u"the"_s,  u"build"_s, u"is"_s,    u"green"_s,     u"https://zephrin.chat/x"_s};
    QString content;
    // Gives 8 to 27 words, starting at a place that depends on n and wrapping around: n = 3 takes
    // 11 words from index 1, "it". n must not be negative, or the index would be too.
    for (int w = 0; w < 8 + n % 20; ++w)
        content += words[(n * 7 + w) % words.size()] + u' ';
    if (n % 7 == 0)
        content += u"<@00000000-0000-0000-0000-%1>"_s.arg(n % 50, 12, 10, QChar(u'0'));
    // The id is padded to eight digits so that text order matches number order. Messages are 45
    // seconds apart, and the LL suffix keeps the product in 64 bits: n = 1,000,000 gives
    // 45,000,000,000, too large for a 32-bit int.
    QJsonObject json{{"id", u"m-%1"_s.arg(n, 8, 10, QChar(u'0'))},
                     {"channelId", kChannel},
                     {"authorId", u"user-%1"_s.arg(n % 9)},
                     {"authorDisplayName", u"Member %1"_s.arg(n % 9)},
                     {"authorAvatarUrl", QJsonValue::Null},
                     {"content", content},
                     {"createdAt", QDateTime::fromMSecsSinceEpoch(1'760'000'000'000LL + n * 45'000LL, Qt::UTC)
                                       .toString(Qt::ISODateWithMs)},
                     {"editedAt", QJsonValue::Null},
                     {"isDeleted", false},
                     {"pinnedAt", QJsonValue::Null},
                     {"replyTo", n % 11 == 0 ? QJsonValue(QJsonObject{{"authorId", "user-1"},
                                                                      {"authorDisplayName", "Member 1"},
                                                                      {"content", "an earlier message"},
                                                                      {"isDeleted", false}})
                                             : QJsonValue::Null},
                     {"forwardedFrom", QJsonValue::Null},
                     {"linkPreview", QJsonValue::Null},
                     {"poll", QJsonValue::Null},
                     {"attachments", QJsonArray{}},
                     {"reactions", n % 13 == 0 ? QJsonArray{QJsonObject{{"key", "👍"},
                                                                        {"kind", "unicode"},
                                                                        {"unicodeEmoji", "👍"},
                                                                        {"count", 3},
                                                                        {"reactedByCurrentUser", false}}}
                                               : QJsonArray{}}};
    return json;
}

// A history page of messages [first, first + count) as the bytes of the response.
inline QByteArray pageBytes(int first, int count) {
    // Messages go in oldest first, so oldestId is the id of the first one and must be padded just
    // as in messageJson. pageBytes(100, 50) holds m-00000100 to m-00000149 and reports more; only
    // a page starting at 0 ends the history.
    QJsonArray messages;
    for (int n = first; n < first + count; ++n)
        messages.append(messageJson(n));
    return QJsonDocument(QJsonObject{{"messages", messages},
                                     {"hasMore", first > 0},
                                     {"oldestId", u"m-%1"_s.arg(first, 8, 10, QChar(u'0'))}})
        .toJson(QJsonDocument::Compact);
}

// The lists and the stores the timeline model reads, with the model attached to the channel.
struct Timeline {
    MessageLists lists;
    UnreadStore unread;
    CommunityStore community;
    I18n i18n{[] { return u"en-US"_s; }};
    // Declared last because it is given references to the members above, so it is also destroyed
    // before them.
    MessageListModel model{{lists, unread, community, i18n, [] { return u"user-0"_s; }}};

    // Attaches the model while the lists are still empty; the caller adds the messages afterwards.
    Timeline() {
        ServerRecord server;
        server.id = kServer;
        community.setServers({server});
        community.setActiveServer(kServer);
        model.setChannelId(kChannel);
    }
};

} // namespace zephrin::bench
