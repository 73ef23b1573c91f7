/*
 * Drives a VoiceStore through its write actions and checks what it then holds and which signals it
 * sent, and checks how service JSON and room participants become participant records. Most store
 * tests fill a fresh store with the same small world, run one action and compare a one-line text
 * picture of session, live list and rosters with the expected line. The live list belongs to the
 * running session while the rosters belong to rooms, so many cases turn on which of the two an
 * action writes. Signal checks create their spies after the setup, so that only the action under
 * test is counted.
 */
#include "voice/room_records.h"
#include "voice_fixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

using namespace zephrin;
using namespace zephrin::testing;
using namespace Qt::StringLiterals;

namespace {

// QJsonDocument accepts only an object or an array at the top level, so the text is wrapped in
// brackets and the first element taken back out. That lets rows pass a bare null or "u1". Text
// that does not parse gives an empty array, and its first() is an undefined value.
QJsonValue parse(const QByteArray& json) {
    return QJsonDocument::fromJson("[" + json + "]").array().first();
}

// Sets one field and leaves the others unset. False is a value to write, not a missing one, so
// mutedPatch(false) still asks for the unmuted state.
VoiceParticipantPatch mutedPatch(bool muted) {
    VoiceParticipantPatch patch;
    patch.isMuted = muted;
    return patch;
}

// The display name starts out equal to the id, so a later profile change shows up as a different
// name.
VoiceScreenShare share(const QString& userId, bool isLocal = false) {
    VoiceScreenShare s;
    s.userId = userId;
    s.displayName = userId;
    s.isLocal = isLocal;
    return s;
}

// In voice channel c1 with a and b, who share their screens (a's is watched); c2 holds x and
// conversation k1 holds y.
void fillWorld(VoiceStore& store) {
    store.setChannelParticipantsSnapshot(
        {u"c1"_s, u"c2"_s}, {{u"c1"_s, voicers({u"a"_s, u"b"_s})}, {u"c2"_s, voicers({u"x"_s})}});
    store.setConversationParticipantsSnapshot({u"k1"_s}, {{u"k1"_s, voicers({u"y"_s})}});
    // Comes before setParticipants, which writes the roster of the active room and writes none
    // when no session is active. As c1 already holds a and b, the live list and the roster agree
    // from here on.
    store.setActiveChannel(u"c1"_s);
    store.setParticipants(voicers({u"a"_s, u"b"_s}));
    store.setScreenShares({share(u"a"_s), share(u"b"_s)});
    store.setActiveScreenShare(u"a"_s);
}

// Reads as scope, channel id and conversation id, then the live list, then the rosters with
// channels before conversations. A dash marks an id that is not set or a list that is empty. It is
// also the expected result of actions that must change nothing.
const QString kWorld = u"channel c1 - | a b | channel c1: a b; channel c2: x; conversation k1: y"_s;

} // namespace

// Qt Test runs the slots in order of declaration and calls each one once per row of the slot with
// the same name plus _data. The slots build their own stores, so no state passes from one to the
// next.
class TestVoiceStore : public QObject {
    Q_OBJECT

private slots:
    // Checks the starting point by itself. The expected texts of the rows below are written as
    // differences from it, so when this fails, look at fillWorld before the actions.
    void theWorldIsAsDescribed() {
        VoiceStore store;
        fillWorld(store);
        QCOMPARE(storePicture(store), kWorld);
    }

    // Each participant list action, from the world above: the session, the live list and every
    // room's roster afterwards.
    void participantListActions_data() {
        // The streamed value must have exactly the column's type, which is why the lambdas are
        // wrapped in StoreAction: a bare lambda has a type of its own and would not match.
        QTest::addColumn<StoreAction>("action");
        QTest::addColumn<QString>("expected");
        // The tail shared by rows that leave c2 and k1 alone. Rows that change one of those, or
        // add a channel, spell out the whole line, because a new channel such as c9 is printed
        // before k1.
        const QString others = u"channel c2: x; conversation k1: y"_s;

        // Changing the room swaps neither list: the live list stays a b although c2's roster holds
        // x, and that roster is not overwritten.
        QTest::newRow("setActiveChannel") << StoreAction([](VoiceStore& s) { s.setActiveChannel(u"c2"_s); })
                                          << u"channel c2 - | a b | channel c1: a b; "_s + others;
        QTest::newRow("setActiveChannel without an id ends the scope")
            << StoreAction([](VoiceStore& s) { s.setActiveChannel({}); })
            << u"- - - | a b | channel c1: a b; "_s + others;
        // At most one room is active, so choosing a conversation clears the channel id.
        QTest::newRow("setActiveConversation")
            << StoreAction([](VoiceStore& s) { s.setActiveConversation(u"k1"_s); })
            << u"conversation - k1 | a b | channel c1: a b; "_s + others;
        QTest::newRow("setActiveConversation without an id ends the scope")
            << StoreAction([](VoiceStore& s) { s.setActiveConversation({}); })
            << u"- - - | a b | channel c1: a b; "_s + others;

        // The session is in c1, so one call replaces the live list and c1's roster together.
        QTest::newRow("setParticipants writes the channel's roster") << StoreAction([](VoiceStore& s) {
            s.setParticipants(voicers({u"c"_s, u"d"_s}));
        }) << u"channel c1 - | c d | channel c1: c d; "_s + others;
        QTest::newRow("setParticipants writes the conversation's roster") << StoreAction([](VoiceStore& s) {
            s.setActiveConversation(u"k1"_s);
            s.setParticipants(voicers({u"c"_s}));
        }) << u"conversation - k1 | c | channel c1: a b; channel c2: x; conversation k1: c"_s;
        // With the scope ended there is no room to write to: the live list becomes c while c1
        // keeps a b.
        QTest::newRow("setParticipants without a session writes no roster") << StoreAction([](VoiceStore& s) {
            s.setActiveChannel({});
            s.setParticipants(voicers({u"c"_s}));
        }) << u"- - - | c | channel c1: a b; "_s + others;
        // Four records go in and two come out: the blank id is dropped, and of the two records for
        // c the later one, named Cee, wins.
        QTest::newRow("setParticipants drops blank ids and keeps each user once")
            << StoreAction([](VoiceStore& s) {
                   s.setParticipants(
                       {voicer(u"c"_s), voicer(u" "_s), voicer(u"c"_s, u"Cee"_s), voicer(u"d"_s)});
               })
            << u"channel c1 - | c:Cee d | channel c1: c:Cee d; "_s + others;

        QTest::newRow("addParticipant appends")
            << StoreAction([](VoiceStore& s) { s.addParticipant(voicer(u"c"_s)); })
            << u"channel c1 - | a b c | channel c1: a b c; "_s + others;
        // Adding someone present removes the old entry and appends the new one, so a b becomes b
        // a:Ann. The upsert actions on rosters keep the place instead.
        QTest::newRow("addParticipant moves a present user last")
            << StoreAction([](VoiceStore& s) { s.addParticipant(voicer(u"a"_s, u"Ann"_s)); })
            << u"channel c1 - | b a:Ann | channel c1: b a:Ann; "_s + others;
        // The live list still holds a and b from before the switch, but the new roster starts with
        // the added participant alone: live a b c, roster c.
        QTest::newRow("addParticipant starts the room's roster") << StoreAction([](VoiceStore& s) {
            s.setActiveChannel(u"c9"_s);
            s.addParticipant(voicer(u"c"_s));
        }) << u"channel c9 - | a b c | channel c1: a b; channel c2: x; channel c9: c; conversation k1: y"_s;
        QTest::newRow("addParticipant without a user id")
            << StoreAction([](VoiceStore& s) { s.addParticipant(voicer({})); }) << kWorld;

        QTest::newRow("removeParticipant") << StoreAction([](VoiceStore& s) { s.removeParticipant(u"a"_s); })
                                           << u"channel c1 - | b | channel c1: b; "_s + others;
        // x is in c2's roster but not in the live list. The removal looks at the session only, so
        // c2 keeps x.
        QTest::newRow("removeParticipant of someone absent")
            << StoreAction([](VoiceStore& s) { s.removeParticipant(u"x"_s); }) << kWorld;

        // In the pictures, M in brackets marks a muted participant and S a speaking one.
        QTest::newRow("updateParticipant") << StoreAction([](VoiceStore& s) {
            VoiceParticipantPatch patch;
            patch.isMuted = true;
            patch.isSpeaking = true;
            s.updateParticipant(u"a"_s, patch);
        }) << u"channel c1 - | a[MS] b | channel c1: a[MS] b; "_s + others;
        // Unlike addParticipant, an update has no single new entry to start the roster with, so c9
        // receives the whole live list, with the patched b in it.
        QTest::newRow("updateParticipant gives a room without a roster the live list")
            << StoreAction([](VoiceStore& s) {
                   s.setActiveChannel(u"c9"_s);
                   s.updateParticipant(u"b"_s, mutedPatch(true));
               })
            << u"channel c9 - | a b[M] | channel c1: a b; channel c2: x; channel c9: a b[M]; conversation k1: y"_s;
        QTest::newRow("updateParticipant of someone absent")
            << StoreAction([](VoiceStore& s) { s.updateParticipant(u"x"_s, mutedPatch(true)); }) << kWorld;

        // a is first put into k1 as well, so that one profile change has three places to reach:
        // the live list, c1's roster and k1's roster.
        QTest::newRow("updateUserProfile writes every list") << StoreAction([](VoiceStore& s) {
            s.upsertConversationParticipant(u"k1"_s, voicer(u"a"_s));
            s.updateUserProfile(u"a"_s, u"Ann"_s, u"av"_s);
        }) << u"channel c1 - | a:Ann@av b | channel c1: a:Ann@av b; channel c2: x; conversation k1: y a:Ann@av"_s;
        // The empty name is ignored while the avatar given with it is still taken. x is found in
        // c2 although he is not in the session.
        QTest::newRow("updateUserProfile with an empty name keeps the name")
            << StoreAction([](VoiceStore& s) { s.updateUserProfile(u"x"_s, u""_s, u"av"_s); })
            << u"channel c1 - | a b | channel c1: a b; channel c2: x@av; conversation k1: y"_s;

        // The id list decides which rooms are written and the map supplies their contents. c1 is
        // replaced, c3 has no map entry and becomes empty, c4 is in the map but not listed and is
        // ignored, and c2 is not listed and stays. The live list keeps a b even though c1 is the
        // session's room: roster writes do not flow back into it.
        QTest::newRow("setChannelParticipantsSnapshot writes the listed rooms only")
            << StoreAction([](VoiceStore& s) {
                   s.setChannelParticipantsSnapshot(
                       {u"c1"_s, u"c3"_s}, {{u"c1"_s, voicers({u"z"_s})}, {u"c4"_s, voicers({u"w"_s})}});
               })
            << u"channel c1 - | a b | channel c1: z; channel c2: x; channel c3: -; conversation k1: y"_s;
        // k1 is listed without an entry, so its roster is emptied rather than kept.
        QTest::newRow("setConversationParticipantsSnapshot") << StoreAction([](VoiceStore& s) {
            s.setConversationParticipantsSnapshot({u"k1"_s, u"k2"_s}, {{u"k2"_s, voicers({u"w"_s})}});
        }) << u"channel c1 - | a b | channel c1: a b; channel c2: x; conversation k1: -; conversation k2: w"_s;

        // a keeps first place and gets his name in the roster only. The live entry for the same
        // user stays as it was.
        QTest::newRow("upsertChannelParticipant replaces in place") << StoreAction([](VoiceStore& s) {
            s.upsertChannelParticipant(u"c1"_s, voicer(u"a"_s, u"Ann"_s));
        }) << u"channel c1 - | a b | channel c1: a:Ann b; "_s + others;
        QTest::newRow("upsertChannelParticipant appends")
            << StoreAction([](VoiceStore& s) { s.upsertChannelParticipant(u"c2"_s, voicer(u"z"_s)); })
            << u"channel c1 - | a b | channel c1: a b; channel c2: x z; conversation k1: y"_s;
        QTest::newRow("upsertChannelParticipant starts a roster")
            << StoreAction([](VoiceStore& s) { s.upsertChannelParticipant(u"c5"_s, voicer(u"z"_s)); })
            << u"channel c1 - | a b | channel c1: a b; channel c2: x; channel c5: z; conversation k1: y"_s;
        // Removing the last participant leaves an empty roster behind, shown as a dash, rather
        // than dropping the room from the picture.
        QTest::newRow("removeChannelParticipant")
            << StoreAction([](VoiceStore& s) { s.removeChannelParticipant(u"c2"_s, u"x"_s); })
            << u"channel c1 - | a b | channel c1: a b; channel c2: -; conversation k1: y"_s;
        // Removing from a room without a roster must not create an empty one, which would show up
        // as an extra c7 entry.
        QTest::newRow("removeChannelParticipant of an unknown room")
            << StoreAction([](VoiceStore& s) { s.removeChannelParticipant(u"c7"_s, u"x"_s); }) << kWorld;
        QTest::newRow("upsertConversationParticipant")
            << StoreAction([](VoiceStore& s) { s.upsertConversationParticipant(u"k1"_s, voicer(u"z"_s)); })
            << u"channel c1 - | a b | channel c1: a b; channel c2: x; conversation k1: y z"_s;
        QTest::newRow("removeConversationParticipant")
            << StoreAction([](VoiceStore& s) { s.removeConversationParticipant(u"k1"_s, u"y"_s); })
            << u"channel c1 - | a b | channel c1: a b; channel c2: x; conversation k1: -"_s;
    }

    void participantListActions() {
        QFETCH(StoreAction, action);
        QFETCH(QString, expected);
        VoiceStore store;
        fillWorld(store);
        action(store);
        QCOMPARE(storePicture(store), expected);
    }

    // Every scalar field: its action sets it, its signal fires once per change and not for a
    // repeat, and both resets bring back the default.
    void scalarFields_data() {
        QTest::addColumn<StoreAction>("action");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("value");

        // These rows run on an empty store, not on the filled world. Each value must differ from
        // the property's default, or there would be no change to signal.
        QTest::newRow("activeScope") << StoreAction([](VoiceStore& s) { s.setActiveConversation(u"k1"_s); })
                                     << QByteArray("activeScope") << QVariant(u"conversation"_s);
        QTest::newRow("isMuted") << StoreAction([](VoiceStore& s) { s.setMuted(true); })
                                 << QByteArray("isMuted") << QVariant(true);
        // One call carries both capabilities, so this row and the next each switch on one and
        // leave the other at its default of false.
        QTest::newRow("canPublishMicrophone") << StoreAction([](VoiceStore& s) {
            s.setSessionPublishCapabilities({true, false});
        }) << QByteArray("canPublishMicrophone")
                                              << QVariant(true);
        QTest::newRow("canShareScreen") << StoreAction([](VoiceStore& s) {
            s.setSessionPublishCapabilities({false, true});
        }) << QByteArray("canShareScreen")
                                        << QVariant(true);
        QTest::newRow("manualMutePreference")
            << StoreAction([](VoiceStore& s) { s.setManualMutePreference(true); })
            << QByteArray("manualMutePreference") << QVariant(true);
        QTest::newRow("pushToTalkPressed") << StoreAction([](VoiceStore& s) { s.setPushToTalkPressed(true); })
                                           << QByteArray("pushToTalkPressed") << QVariant(true);
        QTest::newRow("isDeafened") << StoreAction([](VoiceStore& s) { s.setDeafened(true); })
                                    << QByteArray("isDeafened") << QVariant(true);
        QTest::newRow("connecting") << StoreAction([](VoiceStore& s) { s.setConnecting(true); })
                                    << QByteArray("connecting") << QVariant(true);
        // The action takes an enum value, but the property reads back as text, so the expected
        // value is a string.
        QTest::newRow("connectionQuality")
            << StoreAction([](VoiceStore& s) { s.setConnectionQuality(ConnectionQuality::Poor); })
            << QByteArray("connectionQuality") << QVariant(u"poor"_s);
        // The store holds no screen shares here, and the id is still taken. Only a later write to
        // the share list or the participants tests whether it lasts.
        QTest::newRow("activeScreenShareUserId")
            << StoreAction([](VoiceStore& s) { s.setActiveScreenShare(u"a"_s); })
            << QByteArray("activeScreenShareUserId") << QVariant(u"a"_s);
        QTest::newRow("screenShareStarting")
            << StoreAction([](VoiceStore& s) { s.setScreenShareStarting(true); })
            << QByteArray("screenShareStarting") << QVariant(true);
        const ScreenSharePreferences preferences{
            .resolution = u"720p"_s, .frameRate = 60, .includeAudio = true};
        // The preferences are captured by value because the row runs after this function has
        // returned. The action runs twice, so the setter has to answer true for the unchanged
        // repeat as well. A failing QVERIFY leaves only the lambda, but the test is still marked
        // as failed.
        QTest::newRow("screenSharePreferences") << StoreAction([preferences](VoiceStore& s) {
            QVERIFY(s.setScreenSharePreferences(preferences));
        }) << QByteArray("screenSharePreferences")
                                                << QVariant::fromValue(preferences);
        QTest::newRow("localCameraEnabled")
            << StoreAction([](VoiceStore& s) { s.setLocalCameraEnabled(true); })
            << QByteArray("localCameraEnabled") << QVariant(true);
        QTest::newRow("cameraStarting") << StoreAction([](VoiceStore& s) { s.setCameraStarting(true); })
                                        << QByteArray("cameraStarting") << QVariant(true);
    }

    void scalarFields() {
        QFETCH(StoreAction, action);
        QFETCH(QByteArray, property);
        QFETCH(QVariant, value);
        // Each reset gets a store of its own, since the first reset would already have brought the
        // default back.
        for (const bool resetAll : {false, true}) {
            VoiceStore store;
            // The property is found by name at run time. An unknown name gives index -1 and an
            // invalid property, which the next check catches before the notify signal is used.
            const QMetaProperty meta =
                store.metaObject()->property(store.metaObject()->indexOfProperty(property));
            QVERIFY(meta.isValid() && meta.hasNotifySignal());
            const QVariant fallback = meta.read(&store);
            // Guards the counts below: if a row's value were the default, the setter would have
            // nothing to change and the failure would look like a missing signal.
            QVERIFY(fallback != value);
            QSignalSpy changed(&store, meta.notifySignal());

            action(store);
            QCOMPARE(meta.read(&store), value);
            QCOMPARE(changed.size(), 1);
            action(store);
            QCOMPARE(changed.size(), 1);

            if (resetAll)
                store.resetAll();
            else
                store.resetConnection();
            QCOMPARE(meta.read(&store), fallback);
            // One signal from the first action and one from the reset make two. The repeated
            // action in between added none.
            QCOMPARE(changed.size(), 2);
        }
    }

    // The scope without a session is a null string, not merely an empty one. The other defaults
    // are the ones the rows of scalarFields have to differ from.
    void defaultsAreTheDocumentedOnes() {
        const VoiceStore store;
        QVERIFY(store.activeScope().isNull());
        QCOMPARE(store.connectionQuality(), u"unknown"_s);
        QCOMPARE(store.screenSharePreferences().resolution, u"1080p"_s);
        QCOMPARE(store.screenSharePreferences().frameRate, 30);
        QVERIFY(!store.screenSharePreferences().includeAudio);
        QVERIFY(!store.canPublishMicrophone() && !store.canShareScreen());
    }

    // The end of a session clears the live list but not the sidebar's rosters, the session's own
    // room included; sign-out clears them too, announcing each room.
    void resetConnectionKeepsTheRosters() {
        VoiceStore store;
        fillWorld(store);
        store.setConnecting(true);
        // Taken before the reset, so the comparison shows that the rosters came through unchanged.
        const QString rosters = rostersPicture(store);
        QSignalSpy live(&store, &VoiceStore::participantsChanged);

        store.resetConnection();
        QCOMPARE(storePicture(store), u"- - - | - | "_s + rosters);
        QCOMPARE(live.size(), 1);
        QVERIFY(store.screenShares().isEmpty());
        QVERIFY(store.activeScreenShareUserId().isEmpty());
        // The count comes from the roster, so c1 still reports a and b after the live list has
        // been emptied.
        QCOMPARE(store.channelParticipantCount(u"c1"_s), 2);

        // Created only now, so the signals of the setup are not counted. resetAll then announces
        // c1 and c2 on one signal and k1 on the other, which gives 2 and 1.
        QSignalSpy channels(&store, &VoiceStore::channelParticipantsChanged);
        QSignalSpy conversations(&store, &VoiceStore::conversationParticipantsChanged);
        store.resetAll();
        QCOMPARE(storePicture(store), u"- - - | - | "_s);
        QCOMPARE(channels.size(), 2);
        QCOMPARE(conversations.size(), 1);
        QCOMPARE(store.channelParticipantCount(u"c1"_s), 0);
    }

    // A write that changes nothing says nothing: no repaint, no roster revision.
    void unchangedWritesStaySilent_data() {
        QTest::addColumn<StoreAction>("action");
        // a starts out unmuted, so the patch names a field but finds its value already there.
        QTest::newRow("updateParticipant to the same values")
            << StoreAction([](VoiceStore& s) { s.updateParticipant(u"a"_s, mutedPatch(false)); });
        QTest::newRow("setParticipants with the same list") << StoreAction([](VoiceStore& s) {
            s.setParticipants(voicers({u"a"_s, u"b"_s}));
        });
        QTest::newRow("upsert of the same participant")
            << StoreAction([](VoiceStore& s) { s.upsertChannelParticipant(u"c2"_s, voicer(u"x"_s)); });
        QTest::newRow("the same snapshot") << StoreAction([](VoiceStore& s) {
            s.setChannelParticipantsSnapshot({u"c2"_s}, {{u"c2"_s, voicers({u"x"_s})}});
        });
        // q is in none of the lists, so there is no entry to change and none is created.
        QTest::newRow("a profile change of someone unknown")
            << StoreAction([](VoiceStore& s) { s.updateUserProfile(u"q"_s, u"Q"_s, u"av"_s); });
    }

    void unchangedWritesStaySilent() {
        QFETCH(StoreAction, action);
        VoiceStore store;
        fillWorld(store);
        // The spies come after fillWorld, whose own writes do change the lists.
        QSignalSpy live(&store, &VoiceStore::participantsChanged);
        QSignalSpy rosters(&store, &VoiceStore::rostersChanged);
        action(store);
        QCOMPARE(live.size(), 0);
        QCOMPARE(rosters.size(), 0);
    }

    void rosterRevisionFollowsEveryRosterChange() {
        VoiceStore store;
        fillWorld(store);
        // Later values are compared with this one, so the test does not depend on how many
        // revisions fillWorld used up.
        const int before = store.rosterRevision();
        store.upsertChannelParticipant(u"c2"_s, voicer(u"z"_s));
        QCOMPARE(store.rosterRevision(), before + 1);
        // The session's room: the live list and the roster both change, the revision once.
        store.addParticipant(voicer(u"c"_s));
        QCOMPARE(store.rosterRevision(), before + 2);
        store.upsertConversationParticipant(u"k1"_s, voicer(u"z"_s));
        QCOMPARE(store.rosterRevision(), before + 3);
    }

    // a both shares a screen and is the one being watched. Removing him has to drop his share,
    // leaving b's, and clear the watched id, which would otherwise point at a share that is gone.
    void leavingEndsTheScreenShareAndItsWatching() {
        VoiceStore store;
        fillWorld(store);
        store.removeParticipant(u"a"_s);
        QCOMPARE(store.screenShares().size(), 1);
        QCOMPARE(store.screenShares().first().userId, u"b"_s);
        QVERIFY(store.activeScreenShareUserId().isEmpty());
    }

    void screenSharesKeepTheWatchedOneOnlyWhileItLasts() {
        VoiceStore store;
        fillWorld(store);
        // The list is replaced, but a is still in it, so the watched id stays. The next call
        // leaves him out and the id is cleared.
        store.setScreenShares({share(u"a"_s), share(u"c"_s)});
        QCOMPARE(store.activeScreenShareUserId(), u"a"_s);
        store.setScreenShares({share(u"c"_s)});
        QVERIFY(store.activeScreenShareUserId().isEmpty());

        // c is in no participant list, only among the shares, so this shows that a profile change
        // reaches the shares too. The name goes from c to Cee.
        store.updateUserProfile(u"c"_s, u"Cee"_s, std::nullopt);
        QCOMPARE(store.screenShares().first().displayName, u"Cee"_s);
    }

    void cameraTilesWithoutALocalOneTurnTheOwnCameraOff() {
        VoiceStore store;
        store.setLocalCameraEnabled(true);
        // With a local tile in the list the camera flag stays on. The second list has only b's
        // tile, and the flag follows it to off without a call to setLocalCameraEnabled.
        store.setCameraTracks({{.userId = u"me"_s, .isLocal = true}, {.userId = u"b"_s}});
        QVERIFY(store.localCameraEnabled());
        store.setCameraTracks({{.userId = u"b"_s}});
        QVERIFY(!store.localCameraEnabled());
    }

    void screenSharePreferencesRefuseWhatDoesNotExist_data() {
        QTest::addColumn<QString>("resolution");
        QTest::addColumn<int>("frameRate");
        QTest::addColumn<bool>("accepted");
        // The refused rows with a resolution pair one bad value with a good one: 1440p comes with
        // 30, and 45 comes with 1080p, so each shows which half was refused.
        QTest::newRow("720p at 30") << u"720p"_s << 30 << true;
        QTest::newRow("900p at 60") << u"900p"_s << 60 << true;
        QTest::newRow("1440p") << u"1440p"_s << 30 << false;
        QTest::newRow("45 fps") << u"1080p"_s << 45 << false;
        QTest::newRow("no resolution") << QString() << 30 << false;
    }

    void screenSharePreferencesRefuseWhatDoesNotExist() {
        QFETCH(QString, resolution);
        QFETCH(int, frameRate);
        QFETCH(bool, accepted);
        VoiceStore store;
        // No row asks for the default of 1080p at 30. A refused row can therefore be told from an
        // accepted one by comparing the stored preferences with the wanted ones.
        const ScreenSharePreferences wanted{.resolution = resolution, .frameRate = frameRate};
        QCOMPARE(store.setScreenSharePreferences(wanted), accepted);
        QCOMPARE(store.screenSharePreferences() == wanted, accepted);
    }

    void knownAvatarsComeFromAnyList() {
        VoiceStore store;
        fillWorld(store);
        // y is only in conversation k1, so the lookup has to go beyond the live list and the
        // channels. A user without an avatar and a user nobody knows both give null, so callers
        // cannot tell them apart.
        VoiceParticipant y = voicer(u"y"_s);
        y.avatarUrl = u"https://cdn/y.png"_s;
        store.upsertConversationParticipant(u"k1"_s, y);
        QCOMPARE(store.knownAvatarUrl(u"y"_s), u"https://cdn/y.png"_s);
        QVERIFY(store.knownAvatarUrl(u"a"_s).isNull());
        QVERIFY(store.knownAvatarUrl(u"nobody"_s).isNull());
    }

    // The service form: whatever the record holds, a participant with a user id comes out with
    // a name, an avatar or null, and cleared flags; anything else is no participant.
    void participantFromTheService_data() {
        // JSON texts are wrapped in QByteArray because a plain character literal would be streamed
        // as a QString and not match this column.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected"); // the picture, or "none"

        QTest::newRow("complete") << QByteArray(R"({"userId":"u1","displayName":"Ann","avatarUrl":"av"})")
                                  << u"u1:Ann@av"_s;
        QTest::newRow("no name") << QByteArray(R"({"userId":"u1"})") << u"u1"_s;
        QTest::newRow("empty name") << QByteArray(R"({"userId":"u1","displayName":""})") << u"u1"_s;
        // A field of the wrong type counts as missing: the name 7 is not turned into text, and the
        // result is the same as with no name.
        QTest::newRow("name not a string") << QByteArray(R"({"userId":"u1","displayName":7})") << u"u1"_s;
        QTest::newRow("avatar null") << QByteArray(R"({"userId":"u1","avatarUrl":null})") << u"u1"_s;
        QTest::newRow("avatar not a string") << QByteArray(R"({"userId":"u1","avatarUrl":{}})") << u"u1"_s;
        QTest::newRow("flags in the record are not taken")
            << QByteArray(R"({"userId":"u1","isMuted":true,"isSpeaking":true,"isScreenSharing":true})")
            << u"u1"_s;
        QTest::newRow("no user id") << QByteArray(R"({"displayName":"Ann"})") << u"none"_s;
        QTest::newRow("blank user id") << QByteArray(R"({"userId":"  "})") << u"none"_s;
        // The id gets no conversion either. Without a usable id there is no participant at all,
        // while a bad name or avatar only loses that field.
        QTest::newRow("numeric user id") << QByteArray(R"({"userId":42})") << u"none"_s;
        QTest::newRow("a string") << QByteArray(R"("u1")") << u"none"_s;
        QTest::newRow("null") << QByteArray("null") << u"none"_s;
        QTest::newRow("an array") << QByteArray(R"([{"userId":"u1"}])") << u"none"_s;
    }

    void participantFromTheService() {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        const std::optional<VoiceParticipant> p = VoiceParticipant::fromServiceJson(parse(json));
        QCOMPARE(p ? picture(*p) : u"none"_s, expected);
        // The rows expecting "none" give an empty optional, which must not be dereferenced.
        if (p)
            QVERIFY(p->screenShareLabel.isNull());
    }

    // The room form: the identity, the name or else the identity, the avatar the caller knows,
    // muted when the microphone is off, the room's speaking flag, no screen share.
    void participantFromTheRoom_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("microphoneEnabled");
        QTest::addColumn<bool>("speaking");
        QTest::addColumn<QString>("avatar");
        QTest::addColumn<QString>("expected");
        // The microphone flag is turned round on the way in: enabled gives no M, and disabled, as
        // in the next row, gives M.
        QTest::newRow("speaking") << u"Ann"_s << true << true << u"av"_s << u"u1:Ann@av[S]"_s;
        QTest::newRow("microphone off") << u"Ann"_s << false << false << QString() << u"u1:Ann[M]"_s;
        QTest::newRow("no name") << QString() << true << false << QString() << u"u1"_s;
    }

    void participantFromTheRoom() {
        QFETCH(QString, name);
        QFETCH(bool, microphoneEnabled);
        QFETCH(bool, speaking);
        QFETCH(QString, avatar);
        QFETCH(QString, expected);
        // Designated initializers must follow the order in which the members are declared, so
        // reordering RoomParticipant breaks this line at compile time.
        RoomParticipant room{.identity = u"u1"_s,
                             .name = name,
                             .isSpeaking = speaking,
                             .isMicrophoneEnabled = microphoneEnabled};
        const VoiceParticipant p = VoiceParticipant::fromRoom(room, avatar);
        QCOMPARE(picture(p), expected);
        QVERIFY(!p.isScreenSharing);
        QVERIFY(p.screenShareLabel.isNull());
    }

    void participantListsFromTheService_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("in order") << QByteArray(R"([{"userId":"a"},{"userId":"b","displayName":"Bea"}])")
                                  << u"a b:Bea"_s;
        // Six entries give two participants: 7, null and the bare string "b" are not objects, and
        // the object with only a name has no userId. The order of the rest is kept.
        QTest::newRow("junk entries skipped")
            << QByteArray(R"([{"userId":"a"},7,null,"b",{"name":"x"},{"userId":"c"}])") << u"a c"_s;
        // The third record replaces the first where it stands, so a, b, a:Ann gives a:Ann b.
        // addParticipant would have moved him last.
        QTest::newRow("a repeated user keeps his place and takes the later values")
            << QByteArray(R"([{"userId":"a"},{"userId":"b"},{"userId":"a","displayName":"Ann"}])")
            << u"a:Ann b"_s;
        // A lone participant object is not taken as a list of one. What is not an array gives an
        // empty list.
        QTest::newRow("an object") << QByteArray(R"({"userId":"a"})") << u"-"_s;
        QTest::newRow("absent") << QByteArray("null") << u"-"_s;
    }

    void participantListsFromTheService() {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QCOMPARE(picture(voiceParticipantsFromJson(parse(json))), expected);
    }

    void serverVoiceStateByChannel_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected"); // the rosters once snapshotted for c1, c2 and c3
        QTest::newRow("two channels") << QByteArray(R"([{"channelId":"c1","participants":[{"userId":"a"}]},
                              {"channelId":"c2","participants":[{"userId":"b"},{"userId":"c"}]}])")
                                      << u"channel c1: a; channel c2: b c; channel c3: -"_s;
        // Nothing here yields a participant: the first entry has people but no channel, c2 has no
        // list, c3 has an object where the list belongs, and 5 is no entry at all.
        QTest::newRow("entries without a channel id or participants")
            << QByteArray(
                   R"([{"participants":[{"userId":"a"}]},{"channelId":"c2"},{"channelId":"c3","participants":{}},5])")
            << u"channel c1: -; channel c2: -; channel c3: -"_s;
        // The second entry for c1 adds to the first instead of replacing it, so a and b are both
        // there.
        QTest::newRow("a channel listed twice keeps everyone")
            << QByteArray(R"([{"channelId":"c1","participants":[{"userId":"a"}]},
                              {"channelId":"c1","participants":[{"userId":"b"}]}])")
            << u"channel c1: a b; channel c2: -; channel c3: -"_s;
        QTest::newRow("not an array")
            << QByteArray(R"({"channelId":"c1"})") << u"channel c1: -; channel c2: -; channel c3: -"_s;
    }

    void serverVoiceStateByChannel() {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        VoiceStore store;
        // All three channels are listed, so one that the parsed state does not mention appears as
        // an empty roster rather than being left out.
        store.setChannelParticipantsSnapshot({u"c1"_s, u"c2"_s, u"c3"_s},
                                             voiceParticipantsByChannel(parse(json)));
        QCOMPARE(rostersPicture(store), expected);
    }

    void patchesWriteOnlyTheirFields() {
        // Starts out muted and speaking, so clearing the speaking flag alone must leave the M in
        // the picture.
        VoiceParticipant p = voicer(u"a"_s, u"Ann"_s, true, true);
        p.avatarUrl = u"av"_s;
        VoiceParticipantPatch patch;
        patch.isSpeaking = false;
        QVERIFY(patch.applyTo(p));
        QCOMPARE(picture(p), u"a:Ann@av[M]"_s);
        // applyTo tells whether it changed something. The same patch applied again finds speaking
        // already false and returns false.
        QVERIFY(!patch.applyTo(p));
        patch = {};
        // A null string is a value to write and clears the avatar, while a field left unset keeps
        // what is there.
        patch.avatarUrl = QString();
        QVERIFY(patch.applyTo(p));
        QVERIFY(p.avatarUrl.isNull());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in a source file rather than a header.
QTEST_GUILESS_MAIN(TestVoiceStore)
#include "tst_voice_store.moc"
