/*
 * Checks that a Qt list model over a voice store turns store changes into fine-grained row signals
 * instead of resets. A table of store actions feeds one test body, which builds a three-person
 * session, attaches the model, runs the action and compares the resulting row order with the
 * number of signals of each kind. The other tests read values through the model's roles and pin
 * the set of role names. The store is filled before the spies are attached, so setup is not
 * counted.
 */
#include "voice/voice_participant_list_model.h"
#include "voice_fixtures.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace zephrin;
using namespace zephrin::testing;
using namespace Qt::StringLiterals;

namespace {

// Reads the userId role row by row through get(), so the result shows the order a view would
// display as well as who is present.
QStringList rowKeys(const VoiceParticipantListModel& model) {
    QStringList keys;
    for (int row = 0; row < model.count(); ++row)
        keys.append(model.get(row, u"userId"_s).toString());
    return keys;
}

// Sets isSpeaking alone, so a patched row is expected to differ in its speaking state and in
// nothing else.
VoiceParticipantPatch speakingPatch(bool speaking) {
    VoiceParticipantPatch patch;
    patch.isSpeaking = speaking;
    return patch;
}

} // namespace

class TestVoiceParticipantListModel : public QObject {
    Q_OBJECT

private slots:
    // From a session in channel c1 with a, b and c: each store change reaches the views as the
    // row signals it needs and no more.
    void storeChangesBecomeRowSignals_data() {
        QTest::addColumn<StoreAction>("action");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("moved");
        QTest::addColumn<int>("changed");

        QTest::newRow("one join") << StoreAction([](VoiceStore& s) { s.addParticipant(voicer(u"d"_s)); })
                                  << QStringList{"a", "b", "c", "d"} << 1 << 0 << 0 << 0;
        QTest::newRow("one leave") << StoreAction([](VoiceStore& s) { s.removeParticipant(u"b"_s); })
                                   << QStringList{"a", "c"} << 0 << 1 << 0 << 0;
        QTest::newRow("a speaking change")
            << StoreAction([](VoiceStore& s) { s.updateParticipant(u"b"_s, speakingPatch(true)); })
            << QStringList{"a", "b", "c"} << 0 << 0 << 0 << 1;
        // b is silent from the start, so writing false again changes nothing and no dataChanged
        // may follow.
        QTest::newRow("speaking that does not change")
            << StoreAction([](VoiceStore& s) { s.updateParticipant(u"b"_s, speakingPatch(false)); })
            << QStringList{"a", "b", "c"} << 0 << 0 << 0 << 0;
        // a sits in row 0 and is added again: this must arrive as one move to the end, giving b,
        // c, a, and not as a removal plus an insertion.
        QTest::newRow("a rejoin moves the row last")
            << StoreAction([](VoiceStore& s) { s.addParticipant(voicer(u"a"_s)); })
            << QStringList{"b", "c", "a"} << 0 << 0 << 1 << 0;
        QTest::newRow("a profile change")
            << StoreAction([](VoiceStore& s) { s.updateUserProfile(u"c"_s, u"Cee"_s, std::nullopt); })
            << QStringList{"a", "b", "c"} << 0 << 0 << 0 << 1;
        // The columns count signals, not rows: a, b and c go in a single rowsRemoved, so the
        // expected number is 1 and not 3.
        QTest::newRow("the end of the session")
            << StoreAction([](VoiceStore& s) { s.resetConnection(); }) << QStringList{} << 0 << 1 << 0 << 0;
        QTest::newRow("another room's roster")
            << StoreAction([](VoiceStore& s) { s.upsertChannelParticipant(u"c2"_s, voicer(u"x"_s)); })
            << QStringList{"a", "b", "c"} << 0 << 0 << 0 << 0;
    }

    void storeChangesBecomeRowSignals() {
        QFETCH(StoreAction, action);
        VoiceStore store;
        store.setActiveChannel(u"c1"_s);
        store.setParticipants(voicers({u"a"_s, u"b"_s, u"c"_s}));
        VoiceParticipantListModel model(store);
        // Checks the model's structure and the consistency of its signals while the action runs,
        // and reports a breach as a failure of this test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

        action(store);
        QCOMPARE(rowKeys(model), fetch<QStringList>("rows"));
        QCOMPARE(inserted.size(), fetch<int>("inserted"));
        QCOMPARE(removed.size(), fetch<int>("removed"));
        QCOMPARE(moved.size(), fetch<int>("moved"));
        QCOMPARE(changed.size(), fetch<int>("changed"));
        // A reset would also give the right rows, but views would lose their selection, so it is
        // ruled out in each case.
        QCOMPARE(reset.size(), 0);
    }

    // The changed row is the speaker's, and its roles carry the new state.
    void aSpeakingChangeUpdatesThatRow() {
        VoiceStore store;
        store.setActiveChannel(u"c1"_s);
        store.setParticipants({voicer(u"a"_s), voicer(u"b"_s, u"Bea"_s, true)});
        VoiceParticipantListModel model(store);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        store.updateParticipant(u"a"_s, speakingPatch(true));
        QCOMPARE(changed.size(), 1);
        // The first two arguments of dataChanged are the top-left and bottom-right index; both in
        // row 0 mean that a's row alone is announced.
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 0);
        QCOMPARE(changed.first().at(1).toModelIndex().row(), 0);
        QCOMPARE(model.get(0, u"isSpeaking"_s), QVariant(true));
        QCOMPARE(model.get(1, u"displayName"_s), QVariant(u"Bea"_s));
        QCOMPARE(model.get(1, u"isMuted"_s), QVariant(true));
        QCOMPARE(model.get(1, u"isSpeaking"_s), QVariant(false));
    }

    void rolesAreTheParticipantFields() {
        VoiceStore store;
        const VoiceParticipantListModel model(store);
        QStringList names;
        for (const QByteArray& name : model.roleNames())
            names.append(QString::fromLatin1(name));
        // roleNames() returns a hash with no fixed iteration order, so the names are sorted before
        // the comparison.
        names.sort();
        QCOMPARE(names, (QStringList{"avatarUrl", "displayName", "isMuted", "isScreenSharing", "isSpeaking",
                                     "screenShareLabel", "userId"}));
    }
};

QTEST_GUILESS_MAIN(TestVoiceParticipantListModel)
#include "tst_voice_participant_list_model.moc"
