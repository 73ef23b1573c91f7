/*
 * Checks what Navigation does to the stores when a channel, a conversation or a server is chosen.
 * Each slot builds its own Fixture, which joins actual stores to a Navigation and replaces two
 * outward effects, marking a channel read and opening a server, with lists of the ids received.
 * The slots then call Navigation and compare the stores, those lists and the emitted signals. A
 * slot can therefore change the fixture freely without affecting the next.
 */
#include "community/unread_store.h"
#include "community_fixture.h"
#include "frame/conversation_index.h"
#include "frame/navigation.h"
#include "frame/settings_dialog.h"
#include "frame/workspace_store.h"
#include "notifications/channel_read_marker.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace zephrin;
using namespace zephrin::testing;

namespace {

// Keeps every call in order, duplicates included, so comparing the whole list also catches a
// channel marked twice.
class RecordingReadMarker : public ChannelReadMarker {
public:
    QStringList marked;
    void markChannelRead(const QString& channelId) override { marked.append(channelId); }
};

// A server with a text channel that has unread messages and a voice channel, and the
// navigation over it.
struct Fixture {
    CommunityStore community;
    UnreadStore unread;
    WorkspaceStore workspace;
    ConversationIndex conversations;
    // Built from the community store, so it has to stay below it: members are initialised in the
    // order they are declared.
    SettingsDialog settings{community};
    RecordingReadMarker readMarker;
    QStringList openedServers;
    // Last, because it is given the members above, which must be constructed before it and
    // destroyed after it. The callback captures this, so a Fixture must not be copied or moved.
    Navigation navigation{{community, unread, workspace, conversations, settings, readMarker,
                           [this](const QString& id) { openedServers.append(id); }}};

    Fixture() {
        community.setServers({server("s1", "Alpha")});
        community.setChannels("s1", {channel("c1", "general"), channel("c2", "random"),
                                     channel("v1", "lounge", ChannelType::Voice)});
        // Follows setChannels() so that the server has channels when it becomes active. The slots
        // below rely on c1, its first text channel, being the active one from then on.
        community.setActiveServer("s1");
        // The snapshot names both channels but carries a count only for c2, which starts with 4
        // unread messages.
        unread.setServerSnapshots({"c1", "c2"},
                                  QJsonArray{QJsonObject{{"channelId", "c2"}, {"unreadCount", 4}}});
    }
};

} // namespace

class TestNavigation : public QObject {
    Q_OBJECT

private slots:
    void selectingATextChannelReadsIt() {
        Fixture f;
        // The spy is there to show that a text channel does not ask for a voice join.
        QSignalSpy voice(&f.navigation, &Navigation::voiceJoinRequested);
        f.navigation.selectChannel("c2");
        QCOMPARE(f.unread.count("c2"), 0);
        QCOMPARE(f.readMarker.marked, QStringList{"c2"});
        QCOMPARE(voice.count(), 0);
        QCOMPARE(f.community.activeChannelId(), QStringLiteral("c2"));
        QCOMPARE(f.community.activeTextChannelId(), QStringLiteral("c2"));
    }

    void selectingAVoiceChannelKeepsTheTextChannel() {
        Fixture f;
        QSignalSpy voice(&f.navigation, &Navigation::voiceJoinRequested);
        f.navigation.selectChannel("v1");
        QCOMPARE(f.community.activeChannelId(), QStringLiteral("v1"));
        // The voice channel becomes the active one while c1 stays the text channel, so the text
        // view has something to go back to.
        QCOMPARE(f.community.activeTextChannelId(), QStringLiteral("c1"));
        QCOMPARE(voice.count(), 1);
        QCOMPARE(voice.first().at(0).toString(), QStringLiteral("v1"));
        QVERIFY(f.readMarker.marked.isEmpty());
        // Selecting the voice channel must not clear the unread count of a text channel.
        QCOMPARE(f.unread.count("c2"), 4);
    }

    void selectingAnUnknownChannelChangesNothing() {
        Fixture f;
        f.navigation.selectChannel("gone");
        QCOMPARE(f.community.activeChannelId(), QStringLiteral("c1"));
        QVERIFY(f.readMarker.marked.isEmpty());
    }

    void openHome_data() {
        // An empty selectedBefore means that the row starts with nothing selected.
        QTest::addColumn<QString>("selectedBefore");
        QTest::addColumn<bool>("withConversations");
        QTest::addColumn<QString>("selectedAfter");
        QTest::newRow("nothing selected: the newest") << "" << true << "g-new";
        QTest::newRow("nothing selected, no conversations") << "" << false << "";
        QTest::newRow("a selection stays") << "d-old" << true << "d-old";
    }
    void openHome() {
        QFETCH(QString, selectedBefore);
        QFETCH(bool, withConversations);
        QFETCH(QString, selectedAfter);
        Fixture f;
        if (withConversations) {
            // The times are chosen so that a wrong rule picks a wrong row. By last message, else
            // update time, they are d-old 1 January, g-new 1 February and d-mid 15 January, so
            // g-new wins. Going by update time alone would pick d-old with 1 March, and ignoring
            // conversations without a message would pick d-mid.
            f.conversations.setConversations({
                {"d-old", false, {}, {"Ada"}, 2, "2026-01-01T10:00:00.000Z", "2026-03-01T10:00:00.000Z"},
                // no message yet: its update time counts
                {"g-new", true, {}, {"Ada", "Bo"}, 3, {}, "2026-02-01T10:00:00.000Z"},
                {"d-mid", false, {}, {"Bo"}, 2, "2026-01-15T10:00:00.000Z", {}},
            });
        }
        if (!selectedBefore.isEmpty())
            f.workspace.setSelectedConversationId(selectedBefore);
        f.navigation.openHome();
        QCOMPARE(f.workspace.activeWorkspace(), WorkspaceStore::Friends);
        QCOMPARE(f.workspace.selectedConversationId(), selectedAfter);
    }

    // A chosen contact without a conversation counts as a selection too, so opening home must not
    // replace it with d1, although d1 exists.
    void openHomeKeepsADraftContact() {
        Fixture f;
        f.conversations.setConversations({{"d1", false, {}, {"Ada"}, 2, "2026-01-01T10:00:00Z", {}}});
        f.workspace.setSelectedDirectContact({{"userId", "u9"}});
        f.navigation.openHome();
        QCOMPARE(f.workspace.selectedConversationId(), QString());
        QCOMPARE(f.workspace.selectedDirectContact().value("userId").toString(), QStringLiteral("u9"));
    }

    void openDirectMessage_data() {
        QTest::addColumn<QVariantMap>("person");
        QTest::addColumn<QString>("conversation");
        // In each row just one of conversation and draftUser is filled: a person has either a
        // conversation to open or a draft contact.
        QTest::addColumn<QString>("draftUser");
        QTest::newRow("existing conversation")
            << QVariantMap{{"userId", "u1"}, {"directConversationId", "d1"}} << "d1"
            << "";
        QTest::newRow("no conversation yet") << QVariantMap{{"userId", "u2"}, {"username", "bo"}} << ""
                                             << "u2";
    }
    void openDirectMessage() {
        QFETCH(QVariantMap, person);
        QFETCH(QString, conversation);
        QFETCH(QString, draftUser);
        Fixture f;
        // An earlier selection has to give way in both rows. In the draft row the conversation id
        // must end up empty.
        f.workspace.setSelectedConversationId("previous");
        f.navigation.openDirectMessage(person);
        QCOMPARE(f.workspace.activeWorkspace(), WorkspaceStore::Friends);
        QCOMPARE(f.workspace.selectedConversationId(), conversation);
        QCOMPARE(f.workspace.selectedDirectContact().value("userId").toString(), draftUser);
    }

    void shownChannelAndFocusTopic() {
        Fixture f;
        QSignalSpy changed(&f.navigation, &Navigation::shownChannelChanged);
        QCOMPARE(f.navigation.shownChannel().value("id").toString(), QStringLiteral("c1"));
        QCOMPARE(f.navigation.serverFocusTopic(), QString());

        f.navigation.selectChannel("v1");
        QCOMPARE(f.navigation.shownChannel().value("type").toString(), QStringLiteral("voice"));

        // The first text channel with a topic gives the focus text, in the stored order.
        ChannelRecord voiceWithTopic = channel("v1", "lounge", ChannelType::Voice);
        // Comes first in the stored order, so it would be picked if the channel type were not
        // checked.
        voiceWithTopic.topic = "not a text channel";
        ChannelRecord first = channel("c1", "general");
        // Only spaces, which must count as no topic. The search therefore passes v1 and c1 and
        // ends at c2.
        first.topic = "  ";
        ChannelRecord second = channel("c2", "random");
        second.topic = "Anything goes";
        f.community.setChannels("s1", {voiceWithTopic, first, second});
        QCOMPARE(f.navigation.serverFocusTopic(), QStringLiteral("Anything goes"));
        // A lower bound, because how many signals one store change causes is not fixed here.
        QVERIFY(changed.count() >= 2);

        // The selected channel disappears: the active text channel is shown.
        f.community.setActiveChannel("gone");
        QCOMPARE(f.navigation.shownChannel().value("id").toString(), QStringLiteral("c1"));
        // An empty id clears the active server, and with it there is no channel left to show.
        f.community.setActiveServer({});
        QVERIFY(f.navigation.shownChannel().isEmpty());
    }

    void openSettingsAndServer() {
        Fixture f;
        f.navigation.openSettings("server");
        QVERIFY(f.settings.isOpen());
        QCOMPARE(f.settings.tab(), QStringLiteral("server"));
        f.navigation.openServer("s1");
        // Navigation hands the id to the callback from the fixture, which only records it, so no
        // server is loaded here.
        QCOMPARE(f.openedServers, QStringList{"s1"});
    }
};

QTEST_GUILESS_MAIN(TestNavigation)
#include "tst_navigation.moc"
