/*
 * Checks that notification JSON turns into the right kinds, desktop titles and bodies, click
 * targets and centre texts, and that the list model follows its store. Nearly all cases build
 * their input with record(), parse it with Notification::fromJson and compare what one function or
 * model method makes of the result, so a parsing mistake shows up in the text cases too. The table
 * cases hold the rules as rows of input and expected text. The last case instead fills a store and
 * watches the signals of the model on top of it.
 */
#include "../frame/community_fixture.h"
#include "i18n/i18n.h"
#include "notifications/desktop_notice.h"
#include "notifications/notification_center_store.h"
#include "notifications/notification_list_model.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace zephrin;
using namespace zephrin::testing;

namespace {

// Starts from a complete unread user_tagged entry and lays the given fields over it, so a row
// names just what matters to it. record({}) is therefore a mention with no actor, names, title or
// body, the input for the fallback rows.
QJsonObject record(std::initializer_list<std::pair<QString, QJsonValue>> fields) {
    QJsonObject json{
        {"id", "n1"}, {"type", "user_tagged"}, {"isRead", false}, {"createdAt", "2026-01-01T10:00:00Z"}};
    // insert() replaces the value of a key that is already there; that is how a caller changes the
    // id, type or createdAt of the base entry.
    for (const auto& [key, value] : fields)
        json.insert(key, value);
    return json;
}

// The user id stays the same for each name, so rows built with this differ by display name alone.
QJsonObject actor(const QString& name) {
    return {{"userId", "u9"}, {"displayName", name}, {"avatarUrl", QJsonValue::Null}};
}

} // namespace

// Qt Test runs the private slots as cases. A slot ending in _data fills a table first, and its
// partner then runs once per row; QFETCH finds a column by name, so names and types must agree
// between the two.
class TestNotificationTexts : public QObject {
    Q_OBJECT

private slots:
    void rawTypesBecomeDisplayKinds_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("kind");
        QTest::newRow("user") << "user_tagged"
                              << "channelTag";
        // Tagging a user and tagging a role are different raw types but share one display kind.
        QTest::newRow("role") << "role_tagged"
                              << "channelTag";
        QTest::newRow("reply") << "reply_received"
                               << "reply";
        QTest::newRow("reaction") << "message_reacted"
                                  << "reaction";
        QTest::newRow("conversation reaction") << "conversation_message_reacted"
                                               << "reaction";
        QTest::newRow("friend request") << "friend_request_received"
                                        << "friendRequest";
        QTest::newRow("friend accepted") << "friend_request_accepted"
                                         << "friendAccepted";
        QTest::newRow("conversation message") << "conversation_message_received"
                                              << "conversation";
        QTest::newRow("conversation member") << "conversation_member_added"
                                             << "conversation";
        // The call has a kind of its own, apart from the two other conversation types above.
        QTest::newRow("call") << "conversation_voice_ping"
                              << "conversationVoicePing";
        // A type the client does not know is still accepted and shown as a system entry, so a new
        // type from the service does not lose the notification.
        QTest::newRow("unknown") << "server_boosted"
                                 << "system";
        QTest::newRow("empty") << ""
                               << "system";
    }
    void rawTypesBecomeDisplayKinds() {
        QFETCH(QString, type);
        QFETCH(QString, kind);
        const Notification n = Notification::fromJson(record({{"type", type}}));
        QCOMPARE(Notification::kindName(n.kind), kind);
        // The raw type is kept beside the kind: server_boosted is displayed as system, yet its own
        // name can still be read.
        QCOMPARE(n.rawType, type);
    }

    void theActorIsFlattenedAndTheBodyIsThePreview() {
        const Notification n = Notification::fromJson(record(
            {{"actor",
              QJsonObject{{"userId", "u2"}, {"displayName", "Jonas"}, {"avatarUrl", "https://a/b.png"}}},
             {"body", "hello"},
             {"serverId", 42}}));
        QCOMPARE(n.actorId, QStringLiteral("u2"));
        QCOMPARE(n.actorDisplayName, QStringLiteral("Jonas"));
        QCOMPARE(n.actorAvatarUrl, QStringLiteral("https://a/b.png"));
        QCOMPARE(n.preview, QStringLiteral("hello"));
        QVERIFY(n.serverId.isNull()); // not a string: absent
        // isNull() is stricter than isEmpty(): an empty but non-null string would fail here, so a
        // missing actor stays distinct from one with an empty name.
        const Notification anonymous = Notification::fromJson(record({{"actor", QJsonValue::Null}}));
        QVERIFY(anonymous.actorId.isNull());
        QVERIFY(anonymous.actorDisplayName.isNull());
    }

    void desktopTitles_data() {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("title");
        // A title is the actor, a middle dot and a place. The place is the conversation name, else
        // the server name, else the app name.
        QTest::newRow("actor and server")
            << record({{"actor", actor("Jonas")}, {"serverName", "Game Night"}}) << "Jonas · Game Night";
        QTest::newRow("actor only") << record({{"actor", actor("Jonas")}}) << "Jonas · Zephrin";
        QTest::newRow("conversation before server")
            << record(
                   {{"actor", actor("Jonas")}, {"conversationName", " Trip "}, {"serverName", "Game Night"}})
            << "Jonas · Trip";
        // Names are trimmed before they are judged. An actor of two spaces counts as missing, so
        // the separator goes as well and the trimmed server name stands alone.
        QTest::newRow("blank actor") << record({{"actor", actor("  ")}, {"serverName", " Game Night "}})
                                     << "Game Night";
        QTest::newRow("nothing") << record({}) << "Zephrin";
        // With each part blank the title falls back to the app name, the same as when the fields
        // are missing.
        QTest::newRow("blank names") << record({{"serverName", "   "}, {"conversationName", ""}})
                                     << "Zephrin";
    }
    void desktopTitles() {
        QFETCH(QJsonObject, json);
        QFETCH(QString, title);
        QCOMPARE(desktopNotificationTitle(Notification::fromJson(json)), title);
    }

    // The body is the preview text behind an optional prefix. It is limited to 180 QString units
    // with the ellipsis counted in, so a text that is too long keeps at most 179 units of its own.
    void desktopBodies_data() {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("body");
        // A channel name gets a hash sign in the prefix; a conversation name in the next row does
        // not.
        QTest::newRow("channel prefix")
            << record({{"channelName", "general"}, {"body", "hi there"}}) << "#general: hi there";
        QTest::newRow("conversation prefix")
            << record({{"conversationName", "Trip"}, {"body", "hi"}}) << "Trip: hi";
        // The title stands in only where there is no body, and the fixed text follows when both
        // are missing or blank.
        QTest::newRow("title when no body") << record({{"title", "Server update"}}) << "Server update";
        QTest::newRow("fallback") << record({}) << "Yeni bildirim";
        QTest::newRow("spaces only") << record({{"body", "   \n\t "}}) << "Yeni bildirim";
        // Each run of spaces, tabs and newlines becomes one space and the ends are dropped, which
        // keeps the body on one line.
        QTest::newRow("whitespace collapsed")
            << record({{"body", "  one\n\ntwo \t three  "}}) << "one two three";
        QTest::newRow("markup stays text") << record({{"body", "<b>bold</b> & co"}}) << "<b>bold</b> & co";
        QTest::newRow("180 fits") << record({{"body", QString(180, u'a')}}) << QString(180, u'a');
        // 500 units are cut to 179 plus the ellipsis, 180 in all. In the next row 178 letters and
        // " bcd" make 182 units; the first 179 end in the space, which is dropped, leaving 178 and
        // the ellipsis.
        QTest::newRow("500 cut") << record({{"body", QString(500, u'a')}}) << QString(179, u'a') + u'…';
        // The cut lands after a space: the space goes before the ellipsis.
        QTest::newRow("no space before the ellipsis")
            << record({{"body", QString(178, u'a') + QStringLiteral(" bcd")}}) << QString(178, u'a') + u'…';
        // The 179th unit is the first half of an emoji: the whole emoji goes.
        QTest::newRow("surrogate pair kept whole")
            << record({{"body", QString(178, u'a') + QStringLiteral("😀") + QString(10, u'b')}})
            << QString(178, u'a') + u'…';
    }
    void desktopBodies() {
        QFETCH(QJsonObject, json);
        QFETCH(QString, body);
        QCOMPARE(desktopNotificationBody(Notification::fromJson(json)), body);
    }

    void targetsRoundTripAndRejectOthers() {
        const Notification n = Notification::fromJson(record({{"serverId", "s1"},
                                                              {"channelId", "c1"},
                                                              {"messageId", "m1"},
                                                              {"friendshipId", QJsonValue::Null}}));
        const QJsonObject json = NotificationTarget::of(n).toJson();
        QCOMPARE(json.value("kind").toString(), QStringLiteral("notification"));
        // QJsonValue::isNull() is false for a missing key and for an empty string, so toJson() has
        // to write the absent id as an explicit JSON null.
        QVERIFY(json.value("friendshipId").isNull());
        const auto back = NotificationTarget::fromJson(json);
        QVERIFY(back);
        QCOMPARE(back->notificationId, QStringLiteral("n1"));
        QCOMPARE(back->serverId, QStringLiteral("s1"));
        QCOMPARE(back->messageId, QStringLiteral("m1"));

        // Three ways to be refused: another kind, a notification id that is not a string, and a
        // value that is not an object at all.
        QVERIFY(!NotificationTarget::fromJson(QJsonObject{{"kind", "other"}, {"notificationId", "n1"}}));
        QVERIFY(!NotificationTarget::fromJson(QJsonObject{{"kind", "notification"}, {"notificationId", 5}}));
        QVERIFY(!NotificationTarget::fromJson(QJsonValue("notification")));
        // Only the kind and the notification id are strict. Another id of the wrong type is
        // dropped by itself, here serverId 7, and the rest of the target stays usable.
        const auto loose = NotificationTarget::fromJson(QJsonObject{
            {"kind", "notification"}, {"notificationId", "n2"}, {"serverId", 7}, {"channelId", "c"}});
        QVERIFY(loose);
        QVERIFY(loose->serverId.isNull());
        QCOMPARE(loose->channelId, QStringLiteral("c"));
    }

    // The centre's texts, in English and Turkish, with the community filling in names.
    void entryTexts_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("preview");
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("letter");
        // Names in the payload win over the community's: s1 is called Known Server there, yet Game
        // Night is expected. The body is trimmed and the letter is the actor's initial in upper
        // case.
        QTest::newRow("mention") << "en-US"
                                 << record({{"actor", actor("jonas")},
                                            {"serverId", "s1"},
                                            {"serverName", "Game Night"},
                                            {"channelName", "general"},
                                            {"body", "  hey  "}})
                                 << "jonas mentioned you"
                                 << "hey"
                                 << "Game Night • #general"
                                 << "J";
        // Only ids are given, so both names are looked up in the community. The letter stays Z
        // rather than K: a looked-up server name does not feed the avatar.
        QTest::newRow("mention without body")
            << "en-US" << record({{"serverId", "s1"}, {"channelId", "c1"}}) << "Someone mentioned you"
            << "Open the notification to see the latest chat details."
            << "Known Server • #lounge-text"
            << "Z";
        // A title replaces the headline the type would give, while the preview still uses its
        // fallback sentence.
        QTest::newRow("title wins") << "en-US" << record({{"title", "Big news"}, {"type", "reply_received"}})
                                    << "Big news"
                                    << "Open the notification to see the details."
                                    << "Bilinmeyen sunucu"
                                    << "Z";
        // The capital of "ilker" must follow the Turkish locale and give a dotted İ; locale-blind
        // upper-casing would give a plain I.
        QTest::newRow("reply tr") << "tr-TR"
                                  << record({{"type", "reply_received"},
                                             {"actor", actor("ilker")},
                                             {"serverName", "Oyun"}})
                                  << "ilker mesajına yanıt verdi"
                                  << "Ayrıntıları görmek için bildirimi aç."
                                  << "Oyun"
                                  << "İ";
        QTest::newRow("reaction") << "en-US"
                                  << record({{"type", "message_reacted"}, {"actor", actor("Kwame")}})
                                  << "Kwame reacted to your message"
                                  << "Open the notification to see the details."
                                  << "Bilinmeyen sunucu"
                                  << "K";
        QTest::newRow("friend request")
            << "en-US" << record({{"type", "friend_request_received"}, {"actor", actor("Hana")}})
            << "Hana sent you a friend request"
            << "Open the notification to see the details."
            << "Bilinmeyen sunucu"
            << "H";
        QTest::newRow("friend accepted")
            << "en-US" << record({{"type", "friend_request_accepted"}, {"actor", actor("Hana")}})
            << "Hana accepted your request"
            << "Open the notification to see the details."
            << "Bilinmeyen sunucu"
            << "H";
        // A conversation name serves as headline and as context, but the letter is Z, not T, so it
        // is not used for the avatar.
        QTest::newRow("conversation")
            << "en-US" << record({{"type", "conversation_message_received"}, {"conversationName", "Trip"}})
            << "Trip"
            << "Open the notification to see the details."
            << "Trip"
            << "Z";
        QTest::newRow("conversation unnamed")
            << "en-US" << record({{"type", "conversation_member_added"}}) << "New conversation activity"
            << "Open the notification to see the details."
            << "Bilinmeyen sunucu"
            << "Z";
        QTest::newRow("call unnamed")
            << "en-US" << record({{"type", "conversation_voice_ping"}}) << "Voice conversation invite"
            << "Open the notification to see the details."
            << "Bilinmeyen sunucu"
            << "Z";
        // An unknown type has no sentence of its own, so the actor's bare name becomes the
        // headline.
        QTest::newRow("system with actor")
            << "en-US" << record({{"type", "other"}, {"actor", actor("Ops")}}) << "Ops"
            << "Open the notification to see the details."
            << "Bilinmeyen sunucu"
            << "O";
        // Without an actor the letter comes from the payload's server name, and upper-casing has
        // to handle the accent.
        QTest::newRow("system") << "en-US" << record({{"type", "other"}, {"serverName", "émigré"}})
                                << "New notification"
                                << "Open the notification to see the details."
                                << "émigré"
                                << "É";
        // The emoji takes two UTF-16 units; taking just the first QChar would leave half a
        // character.
        QTest::newRow("emoji letter")
            << "en-US" << record({{"actor", actor("😀 fan")}}) << "😀 fan mentioned you"
            << "Open the notification to see the latest chat details."
            << "Bilinmeyen sunucu"
            << "😀";
    }
    void entryTexts() {
        QFETCH(QString, locale);
        QFETCH(QJsonObject, json);
        QFETCH(QString, headline);
        QFETCH(QString, preview);
        QFETCH(QString, context);
        QFETCH(QString, letter);
        I18n i18n([locale] { return locale; });
        CommunityStore community;
        community.setServers({server("s1", "Known Server")});
        // One known server with one channel: enough for rows that carry ids only, while rows
        // without ids reach the unknown-server text.
        community.setChannels("s1", {channel("c1", "lounge-text")});
        NotificationCenterStore store;
        NotificationListModel model(store, community, i18n);
        // The text methods take the notification as an argument, so the store can stay empty here.
        const Notification n = Notification::fromJson(json);
        QCOMPARE(model.headline(n), headline);
        QCOMPARE(model.preview(n), preview);
        QCOMPARE(model.context(n), context);
        QCOMPARE(model.avatarLetter(n), letter);
    }

    void theListFollowsTheStoreRowByRow() {
        I18n i18n([] { return QStringLiteral("en-US"); });
        CommunityStore community;
        NotificationCenterStore store;
        NotificationListModel model(store, community, i18n);
        store.setNotifications(
            {Notification::fromJson(record({{"id", "a"}, {"createdAt", "2026-01-01T09:00:00Z"}})),
             Notification::fromJson(record({{"id", "b"}, {"createdAt", "2026-01-01T10:00:00Z"}}))});
        QCOMPARE(model.count(), 2);
        // The entries went in oldest first, yet b, the later one, is row 0: the list is ordered
        // newest first.
        QCOMPARE(model.get(0, "notificationId").toString(), QStringLiteral("b"));
        // The spies are attached after the store is filled, so the signals from filling it are not
        // counted.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        store.markNotificationAsRead("a");
        QCOMPARE(model.get(1, "isRead").toBool(), true);
        // Marking one entry must come through as a single dataChanged for its row. A reset would
        // make a view rebuild everything and lose its place.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
        QCOMPARE(reset.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestNotificationTexts)
#include "tst_notification_texts.moc"
