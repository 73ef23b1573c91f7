#pragma once

#include "voice/voice_store.h"

#include <QStringList>
#include <QTest>
#include <algorithm>
#include <functional>

// Builders and one-line pictures of the voice store, so a table row states the store it expects.
namespace zephrin::testing {

// One step done to a store, as a column of a table of cases.
using StoreAction = std::function<void(VoiceStore&)>;

// The current row's value of a data column, usable inside an expression.
template <typename T> T fetch(const char* column) {
    return *static_cast<T*>(QTest::qData(column, qMetaTypeId<T>()));
}

inline VoiceParticipant voicer(const QString& userId, const QString& displayName = {}, bool muted = false,
                               bool speaking = false) {
    VoiceParticipant p;
    p.userId = userId;
    p.displayName = displayName.isEmpty() ? userId : displayName;
    p.isMuted = muted;
    p.isSpeaking = speaking;
    return p;
}

inline QList<VoiceParticipant> voicers(const QStringList& userIds) {
    QList<VoiceParticipant> list;
    for (const QString& id : userIds)
        list.append(voicer(id));
    return list;
}

// "a", "b:Bea@https://a/b.png[MS]": the name when it is not the id, the avatar, and the flags
// muted (M), speaking (S) and sharing a screen (V).
inline QString picture(const VoiceParticipant& p) {
    QString text = p.userId;
    if (p.displayName != p.userId)
        text += u':' + p.displayName;
    if (!p.avatarUrl.isEmpty())
        text += u'@' + p.avatarUrl;
    QString flags;
    if (p.isMuted)
        flags += u'M';
    if (p.isSpeaking)
        flags += u'S';
    if (p.isScreenSharing)
        flags += u'V';
    return flags.isEmpty() ? text : text + u'[' + flags + u']';
}

// The entries in order, or "-" for an empty list.
inline QString picture(const QList<VoiceParticipant>& list) {
    QStringList entries;
    for (const VoiceParticipant& p : list)
        entries.append(picture(p));
    return entries.isEmpty() ? QStringLiteral("-") : entries.join(u' ');
}

// "channel c1: a b; channel c3: -; conversation k1: y", rooms in id order.
inline QString rostersPicture(const VoiceStore& store) {
    QStringList rooms;
    const auto add = [&](const QString& scope, const VoiceStore::RosterMap& map) {
        QStringList ids = map.keys();
        std::sort(ids.begin(), ids.end());
        for (const QString& id : ids)
            rooms.append(scope + u' ' + id + QStringLiteral(": ") + picture(map.value(id)));
    };
    add(QStringLiteral("channel"), store.channelParticipantsByChannel());
    add(QStringLiteral("conversation"), store.conversationParticipantsByConversation());
    return rooms.join(QStringLiteral("; "));
}

// "channel c1 - | a b | channel c1: a b; ...": the session, the live list, the rosters.
inline QString storePicture(const VoiceStore& store) {
    const auto orDash = [](const QString& text) { return text.isEmpty() ? QStringLiteral("-") : text; };
    const QString session = orDash(store.activeScope()) + u' ' + orDash(store.activeChannelId()) + u' ' +
                            orDash(store.activeConversationId());
    return session + QStringLiteral(" | ") + picture(store.participants()) + QStringLiteral(" | ") +
           rostersPicture(store);
}

} // namespace zephrin::testing

Q_DECLARE_METATYPE(zephrin::testing::StoreAction)
