/*
 * Checks the settings store against its three visible outputs: the state it returns, the change
 * signals it emits and the JSON record it leaves in local storage. Most tests are table-driven: a
 * row gives an action or a stored text plus the expected outcome, and the test body runs the same
 * checks for each row. Expected states are written as edits to a default SettingsState, and
 * expected records come from writeSettingsRecord, whose own output is pinned by one literal
 * comparison. Storage is created before the store that writes to it, and it lives in memory unless
 * the test is about files or restarts.
 */
#include "state/local_storage.h"
#include "state/settings_store.h"
#include "state/storage_keys.h"

#include <QDir>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>

using namespace zephrin;

using Action = std::function<void(SettingsStore&)>;
using StateChange = std::function<void(SettingsState&)>;

// QFETCH and addColumn pass values through QVariant, so these function types have to be known to
// the meta-type system. The macro must stand at global scope, outside the namespaces below.
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(StateChange)

namespace zephrin {
// Failure output: the record plus the runtime fields.
char* toString(const SettingsState& state) {
    // The record leaves out the two registration fields, so they are appended here. Otherwise two
    // states that differ only there would print the same text in a failed comparison. QCOMPARE
    // finds this overload through the namespace of its argument, which is why it sits in zephrin.
    const QString text = writeSettingsRecord(state) + QStringLiteral(" runtime: ") +
                         state.pushToTalkRegistrationStatus + QLatin1Char('/') +
                         state.pushToTalkRegistrationError.value_or(QStringLiteral("null"));
    // Qt Test frees the returned text with delete[], so it must be a heap copy from qstrdup. The
    // temporary UTF-8 buffer is gone once this statement ends.
    return qstrdup(text.toUtf8().constData());
}
} // namespace zephrin

namespace {

// Stands for "no record stored". It is not valid JSON, so it cannot equal a record that was
// written.
const QString missingRecord = QStringLiteral("(none)");

// Applies an edit to a default state, so a test row names just the fields that should differ and
// all other fields are checked against their defaults.
SettingsState changed(const StateChange& change) {
    SettingsState state;
    change(state);
    return state;
}

// Returns the raw text, so comparisons made with it notice field order and spacing as well as
// values.
QString storedRecord(const LocalStorage& storage) {
    return storage.getItem(storage_keys::settings).value_or(missingRecord);
}

// A missing or malformed record gives an empty object here, not an error, because fromJson returns
// a null document and object() and toObject() fall back to empty objects.
QJsonObject storedState(const LocalStorage& storage) {
    const QJsonObject record = QJsonDocument::fromJson(storedRecord(storage).toUtf8()).object();
    return record.value("state").toObject();
}

// One spy per NOTIFY signal, by property name.
struct NotifySpies {
    // Builds the spies from the meta-object, so a newly added property is watched without touching
    // this test. Starting at propertyOffset() leaves out the properties inherited from QObject.
    explicit NotifySpies(SettingsStore& store) {
        const QMetaObject* meta = store.metaObject();
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            // Each spy is a live receiver that cannot be copied, so the map owns it through a
            // pointer.
            spies.emplace(QString::fromLatin1(property.name()),
                          std::make_unique<QSignalSpy>(&store, property.notifySignal()));
        }
    }

    // Names of the properties whose signal fired, with a count each.
    QMap<QString, int> fired() const {
        // Silent properties are left out. Comparing the result with a map of expected names
        // therefore also proves that no other property signalled.
        QMap<QString, int> result;
        for (const auto& [name, spy] : spies) {
            if (spy->count() > 0)
                result.insert(name, int(spy->count()));
        }
        return result;
    }

    // Empties the recorded emissions but keeps the connections, so the same spies can watch a
    // second action.
    void clear() {
        for (auto& [name, spy] : spies)
            spy->clear();
    }

    // Keyed by property name, not signal name. Two properties sharing one NOTIFY signal would both
    // be counted.
    std::map<QString, std::unique_ptr<QSignalSpy>> spies;
};

// The return type must stay void, because QVERIFY leaves the function with a plain return. The
// QFile destructor closes and flushes the file, so the content is on disk before the caller opens
// a store on it.
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

// Each test builds its own storage and store, so rows do not affect one another. The storage is
// declared first and so destroyed last, which matters because the store's setters keep writing to
// it.
class TestSettingsStore : public QObject {
    Q_OBJECT

private slots:
    // The expected names are spelled out as literals on purpose. Values already saved are found by
    // these exact strings, so renaming a key would leave them unread, and this table makes such a
    // change fail.
    void catalogueNamesEveryKey_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("access token") << storage_keys::accessToken << "accessToken";
        QTest::newRow("refresh token") << storage_keys::refreshToken << "refreshToken";
        QTest::newRow("user") << storage_keys::user << "user";
        QTest::newRow("presence") << storage_keys::presencePreference << "presencePreference";
        QTest::newRow("settings") << storage_keys::settings << "zephrin-settings";
        QTest::newRow("pending leaves") << storage_keys::voicePendingLeaves << "zephrin.voice.pendingLeaves";
        QTest::newRow("voice resume") << storage_keys::voiceResume << "zephrin.voice.resume";
    }

    void catalogueNamesEveryKey() {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(key, expected);
    }

    void freshInstallationShowsTheDefaults_data() {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("language") << "localePreference" << QVariant("system");
        // A nullable property is expected to hold a nullptr variant, which scripts read as null. A
        // default-constructed QVariant would be undefined in a script and does not compare equal
        // to it.
        QTest::newRow("microphone") << "micDeviceId" << QVariant::fromValue(nullptr);
        QTest::newRow("speaker") << "outputDeviceId" << QVariant::fromValue(nullptr);
        QTest::newRow("noise suppression") << "noiseSuppressionEnabled" << QVariant(true);
        QTest::newRow("echo cancellation") << "echoCancellationEnabled" << QVariant(true);
        QTest::newRow("automatic gain") << "autoGainControlEnabled" << QVariant(false);
        QTest::newRow("input gain") << "inputGain" << QVariant(100);
        QTest::newRow("output volume") << "outputVolume" << QVariant(100);
        QTest::newRow("room sounds") << "roomSoundEffectsVolume" << QVariant(50);
        // No server has an entry at first. A user without one counts as not muted and as having
        // volume 100, as the rule tests further down show.
        QTest::newRow("local mutes") << "localMutedUsersByServer" << QVariant(QVariantMap());
        QTest::newRow("member volumes") << "memberVolumesByServer" << QVariant(QVariantMap());
        QTest::newRow("voice mode") << "voiceActivationMode" << QVariant("open-mic");
        QTest::newRow("shortcut") << "pushToTalkShortcut" << QVariant("Alt+Shift+V");
        QTest::newRow("registration status") << "pushToTalkRegistrationStatus" << QVariant("idle");
        QTest::newRow("registration error") << "pushToTalkRegistrationError" << QVariant::fromValue(nullptr);
    }

    void freshInstallationShowsTheDefaults() {
        QFETCH(QString, property);
        QFETCH(QVariant, expected);
        LocalStorage storage;
        SettingsStore store(storage);
        // Reading through the meta-object checks the property name and the variant type that views
        // see, not just the C++ getter.
        QCOMPARE(store.property(property.toLatin1()), expected);
        // Constructing the store and reading from it must not create a record. Storage is first
        // written by a change.
        QCOMPARE(storedRecord(storage), missingRecord);
    }

    void recordListsThePersistedFieldsInOrder() {
        // The comparison is on the text itself, because parsing into a QJsonObject would lose the
        // field order. The raw strings join into one line without spaces. The registration status
        // and error are absent, as they describe the running session. Adding a persisted field
        // means extending this literal.
        QCOMPARE(
            writeSettingsRecord(SettingsState{}),
            QStringLiteral(
                R"({"state":{"localePreference":"system","micDeviceId":null,"outputDeviceId":null,)"
                R"("noiseSuppressionEnabled":true,"echoCancellationEnabled":true,"autoGainControlEnabled":false,)"
                R"("inputGain":100,"outputVolume":100,"roomSoundEffectsVolume":50,"localMutedUsersByServer":{},)"
                R"("memberVolumesByServer":{},"voiceActivationMode":"open-mic","pushToTalkShortcut":"Alt+Shift+V"},)"
                R"("version":0})"));
    }

    // The volume is rounded to the nearest integer with halves going up, then held within 0 to
    // 100. Input that is not finite is replaced by the default 50 before either step can apply.
    void roomSoundVolumeIsRoundedAndClamped_data() {
        QTest::addColumn<double>("volume");
        QTest::addColumn<int>("expected");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("73.6") << 73.6 << 74;
        QTest::newRow("72.5 rounds up") << 72.5 << 73;
        // Adding 0.5 to this number in double arithmetic gives exactly 1.0, so rounding by floor(x
        // + 0.5) would return 1. The expected 0 rules out that shortcut.
        QTest::newRow("just under a half") << 0.49999999999999994 << 0;
        QTest::newRow("150") << 150.0 << 100;
        QTest::newRow("99.5") << 99.5 << 100;
        QTest::newRow("negative") << -5.0 << 0;
        QTest::newRow("zero") << 0.0 << 0;
        QTest::newRow("NaN") << std::nan("") << 50;
        // Infinity is not clamped to 100, and minus infinity is not clamped to 0. Both are treated
        // like NaN.
        QTest::newRow("infinity") << inf << 50;
        QTest::newRow("minus infinity") << -inf << 50;
    }

    void roomSoundVolumeIsRoundedAndClamped() {
        QFETCH(double, volume);
        QFETCH(int, expected);
        LocalStorage storage;
        SettingsStore store(storage);
        store.setRoomSoundEffectsVolume(volume);
        QCOMPARE(store.roomSoundEffectsVolume(), expected);
        // Read as a double so that a fraction left in the record would show up as a mismatch.
        QCOMPARE(storedState(storage).value("roomSoundEffectsVolume").toDouble(), double(expected));
    }

    // Covers the storage rule for member volumes: they are rounded and held within 0 to 200, and
    // 100 is expressed by having no entry at all. The action always targets user u1 on server s1,
    // so the other entries in a row show what must stay untouched.
    void memberVolumeRules_data() {
        QTest::addColumn<MemberVolumesByServer>("before");
        QTest::addColumn<double>("volume");
        QTest::addColumn<MemberVolumesByServer>("expected");
        const MemberVolumesByServer empty;
        // Holds a second user on the same server and a second server, so a removal that takes too
        // much is noticed.
        const MemberVolumesByServer two{{"s1", {{"u1", 150}, {"u2", 40}}}, {"s2", {{"u9", 10}}}};
        const MemberVolumesByServer only{{"s1", {{"u1", 150}}}};
        QTest::newRow("new entry") << empty << 150.0 << MemberVolumesByServer{{"s1", {{"u1", 150}}}};
        QTest::newRow("rounded") << empty << 12.5 << MemberVolumesByServer{{"s1", {{"u1", 13}}}};
        QTest::newRow("clamped high") << empty << 250.0 << MemberVolumesByServer{{"s1", {{"u1", 200}}}};
        QTest::newRow("clamped low") << empty << -3.0 << MemberVolumesByServer{{"s1", {{"u1", 0}}}};
        QTest::newRow("replaced") << two << 60.0
                                  << MemberVolumesByServer{{"s1", {{"u1", 60}, {"u2", 40}}},
                                                           {"s2", {{"u9", 10}}}};
        QTest::newRow("100 removes the entry")
            << two << 100.0 << MemberVolumesByServer{{"s1", {{"u2", 40}}}, {"s2", {{"u9", 10}}}};
        // Rounding comes before the test for 100: 100.4 becomes 100, and so the entry is removed,
        // not stored.
        QTest::newRow("rounding to 100 removes")
            << two << 100.4 << MemberVolumesByServer{{"s1", {{"u2", 40}}}, {"s2", {{"u9", 10}}}};
        // NaN acts as 100 here, not as 50 as it does for room sounds, so the entry is removed.
        QTest::newRow("NaN means 100")
            << two << std::nan("") << MemberVolumesByServer{{"s1", {{"u2", 40}}}, {"s2", {{"u9", 10}}}};
        // A server whose last user entry goes is removed too, so no empty maps pile up in the
        // record.
        QTest::newRow("last entry drops the server") << only << 100.0 << empty;
        QTest::newRow("100 for nobody adds nothing") << empty << 100.0 << empty;
    }

    void memberVolumeRules() {
        QFETCH(MemberVolumesByServer, before);
        QFETCH(double, volume);
        QFETCH(MemberVolumesByServer, expected);
        // The rule is tested first as a plain function that returns a new map, so a failure here
        // points at the rule and a failure further down points at the store.
        QCOMPARE(settings_rules::withMemberVolume(before, "s1", "u1", volume), expected);

        // The same through the store, down to the stored record.
        LocalStorage storage;
        // The starting point is put in place as a stored record, because the store reads its state
        // from storage when it is constructed.
        SettingsState stored;
        stored.memberVolumesByServer = before;
        storage.setItem(storage_keys::settings, writeSettingsRecord(stored));
        SettingsStore store(storage);
        store.setMemberVolume("s1", "u1", volume);
        QCOMPARE(store.state().memberVolumesByServer, expected);
        // The fallback of 100 mirrors the rule that an absent entry means 100. In the removal rows
        // this checks that the getter does the same.
        QCOMPARE(store.memberVolume("s1", "u1"), expected.value("s1").value("u1", 100));
        const QJsonObject servers = storedState(storage).value("memberVolumesByServer").toObject();
        // QJsonObject returns its keys sorted, so the expected keys have to come in the same
        // order. A server left behind with an empty map would show up here.
        QCOMPARE(servers.keys(), QStringList(expected.keys()));
    }

    // Covers the mute lists, where a user appears at most once per server and the order of muting
    // is kept. The action targets u1 on s1 in all rows.
    void localMuteRules_data() {
        QTest::addColumn<LocalMutedUsersByServer>("before");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<LocalMutedUsersByServer>("expected");
        const LocalMutedUsersByServer empty;
        // The users are deliberately not in alphabetical order, so sorting the list would make the
        // "mute twice" row fail.
        const LocalMutedUsersByServer some{{"s1", {"u2", "u1"}}, {"s2", {"u1"}}};
        QTest::newRow("mute") << empty << true << LocalMutedUsersByServer{{"s1", {"u1"}}};
        QTest::newRow("mute appends") << LocalMutedUsersByServer{{"s1", {"u2"}}} << true
                                      << LocalMutedUsersByServer{{"s1", {"u2", "u1"}}};
        QTest::newRow("mute twice keeps one") << some << true << some;
        // Unmuting is per server: u1 goes from s1 but stays muted on s2.
        QTest::newRow("unmute") << some << false << LocalMutedUsersByServer{{"s1", {"u2"}}, {"s2", {"u1"}}};
        QTest::newRow("unmuting the last drops the server")
            << LocalMutedUsersByServer{{"s1", {"u1"}}, {"s2", {"u1"}}} << false
            << LocalMutedUsersByServer{{"s2", {"u1"}}};
        QTest::newRow("unmute someone not muted") << empty << false << empty;
    }

    void localMuteRules() {
        QFETCH(LocalMutedUsersByServer, before);
        QFETCH(bool, muted);
        QFETCH(LocalMutedUsersByServer, expected);
        QCOMPARE(settings_rules::withMemberLocallyMuted(before, "s1", "u1", muted), expected);

        LocalStorage storage;
        SettingsState stored;
        stored.localMutedUsersByServer = before;
        storage.setItem(storage_keys::settings, writeSettingsRecord(stored));
        SettingsStore store(storage);
        store.setMemberLocallyMuted("s1", "u1", muted);
        QCOMPARE(store.state().localMutedUsersByServer, expected);
        // Whatever the row started from, the user must end up in the requested state, so the flag
        // itself is the expected answer.
        QCOMPARE(store.isMemberLocallyMuted("s1", "u1"), muted);
        const QJsonObject servers = storedState(storage).value("localMutedUsersByServer").toObject();
        QCOMPARE(servers.keys(), QStringList(expected.keys()));
        // Converting the array to a list compares the order too. When the server was dropped, both
        // sides are empty lists.
        QCOMPARE(servers.value("s1").toVariant().toStringList(), expected.value("s1"));
    }

    // Every action: its field and nothing else signals, the record follows at once, and a
    // repeat signals nothing.
    void actionsReplaceOneFieldEach_data() {
        // The second column describes the expected state as an edit to the defaults, and the third
        // names the properties that must signal. A row with an empty edit and an empty list is a
        // call that must leave the state alone.
        QTest::addColumn<Action>("action");
        QTest::addColumn<StateChange>("change");
        QTest::addColumn<QStringList>("signalled");

        QTest::newRow("language") << Action([](SettingsStore& s) { s.setLocalePreference("en"); })
                                  << StateChange([](SettingsState& s) { s.localePreference = "en"; })
                                  << QStringList{"localePreference"};
        // An unsupported choice is dropped without falling back to some other value, so the state
        // stays as it was.
        QTest::newRow("unknown language refused")
            << Action([](SettingsStore& s) { s.setLocalePreference("de"); })
            << StateChange([](SettingsState&) {}) << QStringList{};
        QTest::newRow("microphone") << Action([](SettingsStore& s) {
            s.setMicDeviceId(QStringLiteral("mic-1"));
        }) << StateChange([](SettingsState& s) { s.micDeviceId = "mic-1"; })
                                    << QStringList{"micDeviceId"};
        // An empty string is a set value, distinct from null. The field starts as null, so storing
        // "" is a real change and must signal.
        QTest::newRow("empty device id is not null")
            << Action([](SettingsStore& s) { s.setMicDeviceId(QStringLiteral("")); })
            << StateChange([](SettingsState& s) { s.micDeviceId = QString(""); })
            << QStringList{"micDeviceId"};
        QTest::newRow("speaker") << Action([](SettingsStore& s) {
            s.setOutputDeviceId(QStringLiteral("out-1"));
        }) << StateChange([](SettingsState& s) { s.outputDeviceId = "out-1"; })
                                 << QStringList{"outputDeviceId"};
        // The setter accepts a variant, and a value that is not text becomes null. That is already
        // the current value here, so nothing signals.
        QTest::newRow("non-text device id is the default")
            << Action([](SettingsStore& s) { s.setOutputDeviceId(5); }) << StateChange([](SettingsState&) {})
            << QStringList{};
        QTest::newRow("noise suppression")
            << Action([](SettingsStore& s) { s.setNoiseSuppressionEnabled(false); })
            << StateChange([](SettingsState& s) { s.noiseSuppressionEnabled = false; })
            << QStringList{"noiseSuppressionEnabled"};
        QTest::newRow("echo cancellation")
            << Action([](SettingsStore& s) { s.setEchoCancellationEnabled(false); })
            << StateChange([](SettingsState& s) { s.echoCancellationEnabled = false; })
            << QStringList{"echoCancellationEnabled"};
        QTest::newRow("automatic gain")
            << Action([](SettingsStore& s) { s.setAutoGainControlEnabled(true); })
            << StateChange([](SettingsState& s) { s.autoGainControlEnabled = true; })
            << QStringList{"autoGainControlEnabled"};
        // Unlike the room sound volume, the input gain and the output volume are stored exactly as
        // given, so 500 and -20 pass through the setters.
        QTest::newRow("input gain unchecked")
            << Action([](SettingsStore& s) { s.setInputGain(500); })
            << StateChange([](SettingsState& s) { s.inputGain = 500; }) << QStringList{"inputGain"};
        QTest::newRow("output volume unchecked")
            << Action([](SettingsStore& s) { s.setOutputVolume(-20); })
            << StateChange([](SettingsState& s) { s.outputVolume = -20; }) << QStringList{"outputVolume"};
        QTest::newRow("room sounds") << Action([](SettingsStore& s) { s.setRoomSoundEffectsVolume(73.6); })
                                     << StateChange([](SettingsState& s) { s.roomSoundEffectsVolume = 74; })
                                     << QStringList{"roomSoundEffectsVolume"};
        QTest::newRow("voice mode") << Action([](SettingsStore& s) {
            s.setVoiceActivationMode("push-to-talk");
        }) << StateChange([](SettingsState& s) { s.voiceActivationMode = "push-to-talk"; })
                                    << QStringList{"voiceActivationMode"};
        QTest::newRow("unknown voice mode refused")
            << Action([](SettingsStore& s) { s.setVoiceActivationMode("always-on"); })
            << StateChange([](SettingsState&) {}) << QStringList{};
        QTest::newRow("shortcut") << Action([](SettingsStore& s) { s.setPushToTalkShortcut("Ctrl+K"); })
                                  << StateChange([](SettingsState& s) { s.pushToTalkShortcut = "Ctrl+K"; })
                                  << QStringList{"pushToTalkShortcut"};
        // An empty shortcut is kept as such and does not bring back the default Alt+Shift+V.
        QTest::newRow("empty shortcut kept")
            << Action([](SettingsStore& s) { s.setPushToTalkShortcut(""); })
            << StateChange([](SettingsState& s) { s.pushToTalkShortcut = ""; })
            << QStringList{"pushToTalkShortcut"};
        QTest::newRow("local mute") << Action([](SettingsStore& s) {
            s.setMemberLocallyMuted("s1", "u1", true);
        }) << StateChange([](SettingsState& s) {
            s.localMutedUsersByServer = {{"s1", {"u1"}}};
        }) << QStringList{"localMutedUsersByServer"};
        QTest::newRow("member volume") << Action([](SettingsStore& s) { s.setMemberVolume("s1", "u1", 40); })
                                       << StateChange([](SettingsState& s) {
                                              s.memberVolumesByServer = {{"s1", {{"u1", 40}}}};
                                          })
                                       << QStringList{"memberVolumesByServer"};
        // One call updates two properties, and each must signal once. The order of the names does
        // not matter, since the test puts them in a map.
        QTest::newRow("registration error") << Action([](SettingsStore& s) {
            s.setPushToTalkRegistrationState("error", QStringLiteral("taken"));
        }) << StateChange([](SettingsState& s) {
            s.pushToTalkRegistrationStatus = "error";
            s.pushToTalkRegistrationError = "taken";
        }) << QStringList{"pushToTalkRegistrationError", "pushToTalkRegistrationStatus"};
        // Leaving out the error argument means null. The error was null already, so the status
        // alone signals.
        QTest::newRow("registered, error defaults to null")
            << Action([](SettingsStore& s) { s.setPushToTalkRegistrationState("registered"); })
            << StateChange([](SettingsState& s) { s.pushToTalkRegistrationStatus = "registered"; })
            << QStringList{"pushToTalkRegistrationStatus"};
        // An unknown status refuses the whole call, so the error text passed with it is not stored
        // either.
        QTest::newRow("unknown registration status refused") << Action([](SettingsStore& s) {
            s.setPushToTalkRegistrationState("bogus", QStringLiteral("x"));
        }) << StateChange([](SettingsState&) {}) << QStringList{};
    }

    void actionsReplaceOneFieldEach() {
        QFETCH(Action, action);
        QFETCH(StateChange, change);
        QFETCH(QStringList, signalled);

        LocalStorage storage;
        SettingsStore store(storage);
        // The spies are attached after construction, so anything emitted while the store loads is
        // not counted against the action.
        NotifySpies spies(store);
        action(store);

        // The edit runs on a fresh default state, matching the empty storage that the store
        // started from.
        const SettingsState expected = changed(change);
        QCOMPARE(store.state(), expected);
        QMap<QString, int> expectedSignals;
        for (const QString& name : signalled)
            expectedSignals.insert(name, 1);
        // Comparing whole maps catches a missing signal, an extra one and one sent twice.
        QCOMPARE(spies.fired(), expectedSignals);
        // Written even when only a runtime field or nothing changed.
        QCOMPARE(storedRecord(storage), writeSettingsRecord(expected));

        // The second run checks that signals depend on the resulting value, not on the call. For
        // example, 73.6 rounds to 74 again, which equals the current volume, so nothing may fire.
        spies.clear();
        action(store);
        QCOMPARE(spies.fired(), (QMap<QString, int>()));
        QCOMPARE(store.state(), expected);
    }

    // The views' side: what a script reads and what its calls store.
    void scriptsSeeTheFieldsAsJavaScriptValues_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("device ids start null")
            << "[settings.micDeviceId, settings.outputDeviceId]"
            << QVariant(QVariantList{QVariant::fromValue(nullptr), QVariant::fromValue(nullptr)});
        QTest::newRow("registration error starts null")
            << "settings.pushToTalkRegistrationError === null" << QVariant(true);
        // The first value is copied into a constant before the reset, so one result shows both the
        // set id and the return to null.
        QTest::newRow("device id set and cleared")
            << "settings.setMicDeviceId('mic-1'); const a = settings.micDeviceId;"
               "settings.setMicDeviceId(null); [a, settings.micDeviceId === null]"
            << QVariant(QVariantList{"mic-1", true});
        // Checks that the default argument also works from a script: the second call omits the
        // error, which must clear the earlier text.
        QTest::newRow("error defaults to null")
            << "settings.setPushToTalkRegistrationState('error', 'taken');"
               "const a = settings.pushToTalkRegistrationError;"
               "settings.setPushToTalkRegistrationState('idle'); [a, settings.pushToTalkRegistrationError "
               "=== null]"
            << QVariant(QVariantList{"taken", true});
        // The text 'loud' becomes NaN when converted to a number, and NaN is stored as 50. Setting
        // 10 first matters, because 50 is also the default and a call that did nothing would
        // otherwise pass.
        QTest::newRow("non-numeric room sound volume stores 50")
            << "settings.setRoomSoundEffectsVolume(10); settings.setRoomSoundEffectsVolume('loud');"
               "settings.roomSoundEffectsVolume"
            << QVariant(50);
        // The nested maps and the user list must be reachable with ordinary property and index
        // access. User u9 has no entry and therefore reads as 100.
        QTest::newRow("maps read as objects")
            << "settings.setMemberVolume('s1', 'u1', 40); settings.setMemberLocallyMuted('s1', 'u2', true);"
               "[settings.memberVolumesByServer.s1.u1, settings.localMutedUsersByServer.s1[0],"
               " settings.memberVolume('s1', 'u9'), settings.isMemberLocallyMuted('s1', 'u2')]"
            << QVariant(QVariantList{40, "u2", 100, true});
    }

    void scriptsSeeTheFieldsAsJavaScriptValues() {
        QFETCH(QString, script);
        QFETCH(QVariant, expected);
        LocalStorage storage;
        SettingsStore store(storage);
        QJSEngine engine;
        // The store has no parent, so newQObject would otherwise hand its ownership to the script
        // engine, and garbage collection could then delete an object that lives on the stack. This
        // must come before the object is wrapped.
        QJSEngine::setObjectOwnership(&store, QJSEngine::CppOwnership);
        engine.globalObject().setProperty("settings", engine.newQObject(&store));
        const QJSValue result = engine.evaluate(script);
        // A script error is reported with its own text here, before it can turn into a confusing
        // mismatch of values.
        QVERIFY2(!result.isError(), qPrintable(result.toString()));
        QCOMPARE(result.toVariant(), expected);
    }

    void everythingButTheRuntimeStateSurvivesARestart() {
        QTemporaryDir dir;
        const QString path = dir.filePath("local-storage.json");
        SettingsState expected;
        {
            // This scope ends the first session: store and storage are destroyed before the file
            // is opened again.
            LocalStorage storage(path);
            SettingsStore store(storage);
            store.setLocalePreference("en");
            store.setMicDeviceId(QStringLiteral("mic-1"));
            // An empty id is used here to check that it does not come back from disk as null.
            store.setOutputDeviceId(QStringLiteral(""));
            store.setNoiseSuppressionEnabled(false);
            store.setEchoCancellationEnabled(false);
            store.setAutoGainControlEnabled(true);
            store.setInputGain(180);
            store.setOutputVolume(35);
            store.setRoomSoundEffectsVolume(12);
            store.setMemberLocallyMuted("s1", "u1", true);
            store.setMemberLocallyMuted("s1", "u2", true);
            store.setMemberVolume("s2", "u3", 175);
            store.setVoiceActivationMode("push-to-talk");
            // The non-ASCII letter checks that text survives the encoding to the file and back.
            store.setPushToTalkShortcut("Ctrl+Alt+Ü");
            store.setPushToTalkRegistrationState("error", QStringLiteral("taken"));
            // Taken from the live store, so the comparison covers the values as stored, after any
            // rounding.
            expected = store.state();
        }
        // The registration state belongs to the running session, so after a restart it must be
        // back at its defaults even though it was "error" before.
        expected.pushToTalkRegistrationStatus = "idle";
        expected.pushToTalkRegistrationError.reset();

        LocalStorage reopened(path);
        SettingsStore store(reopened);
        QCOMPARE(store.state(), expected);
        // Repeats one field with literal values, so the order of muting is checked independently
        // of the copied state.
        QCOMPARE(store.state().localMutedUsersByServer.value("s1"), (QStringList{"u1", "u2"}));
    }

    // Covers what is taken from a stored record. Fields are judged one by one: a usable value
    // replaces the default, and anything else leaves it. A numeric version other than 0 discards
    // the whole record.
    void storedRecordIsMergedOverTheDefaults_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<StateChange>("change");
        // True for rows whose version must be refused with a warning. All other rows have to load
        // without any warning, even the malformed ones.
        QTest::addColumn<bool>("otherVersion");
        const StateChange none = [](SettingsState&) {};

        QTest::newRow("version 0") << R"({"state":{"inputGain":5,"localePreference":"tr"},"version":0})"
                                   << StateChange([](SettingsState& s) {
                                          s.inputGain = 5;
                                          s.localePreference = "tr";
                                      })
                                   << false;
        QTest::newRow("version 1 ignored") << R"({"state":{"inputGain":5},"version":1})" << none << true;
        // Truncating -0.5 to an integer would give 0 and make the record look current, so the
        // version has to be compared as a fraction.
        QTest::newRow("version -0.5 ignored")
            << R"({"state":{"inputGain":5},"version":-0.5})" << none << true;
        QTest::newRow("no version") << R"({"state":{"inputGain":5}})"
                                    << StateChange([](SettingsState& s) { s.inputGain = 5; }) << false;
        // A version that is text is treated like a missing one, so the state is used even though
        // the text reads "1".
        QTest::newRow("version not a number")
            << R"({"state":{"inputGain":5},"version":"1"})"
            << StateChange([](SettingsState& s) { s.inputGain = 5; }) << false;
        QTest::newRow("missing fields keep defaults")
            << R"({"state":{"micDeviceId":"mic-1","autoGainControlEnabled":true},"version":0})"
            << StateChange([](SettingsState& s) {
                   s.micDeviceId = "mic-1";
                   s.autoGainControlEnabled = true;
               })
            << false;
        QTest::newRow("unknown fields ignored")
            << R"({"state":{"theme":"dark","inputGain":7},"version":0})"
            << StateChange([](SettingsState& s) { s.inputGain = 7; }) << false;
        QTest::newRow("null device ids")
            << R"({"state":{"micDeviceId":null,"outputDeviceId":"out"},"version":0})"
            << StateChange([](SettingsState& s) { s.outputDeviceId = "out"; }) << false;
        // Limits apply in the setters and not on loading. The room sound volume stays 150 and the
        // member volume 300, although setting those numbers would store 100 and 200.
        QTest::newRow("out of range kept as stored")
            << R"({"state":{"inputGain":500,"outputVolume":-4,"roomSoundEffectsVolume":150,)"
               R"("memberVolumesByServer":{"s1":{"u1":300}}},"version":0})"
            << StateChange([](SettingsState& s) {
                   s.inputGain = 500;
                   s.outputVolume = -4;
                   s.roomSoundEffectsVolume = 150;
                   s.memberVolumesByServer = {{"s1", {{"u1", 300}}}};
               })
            << false;
        // Halves go up, as in the setters: 2.5 becomes 3 and 73.6 becomes 74.
        QTest::newRow("fractions rounded to integers")
            << R"({"state":{"inputGain":73.6,"roomSoundEffectsVolume":2.5},"version":0})"
            << StateChange([](SettingsState& s) {
                   s.inputGain = 74;
                   s.roomSoundEffectsVolume = 3;
               })
            << false;
        // The number does not fit in an int, and converting it directly would be undefined in C++.
        // It has to be limited to the largest int first.
        QTest::newRow("huge number stays an integer")
            << R"({"state":{"inputGain":1e300},"version":0})"
            << StateChange([](SettingsState& s) { s.inputGain = std::numeric_limits<int>::max(); }) << false;
        // No conversion between types takes place: 0 does not count as false, "80" does not count
        // as 80, and an array is not taken as an empty map.
        QTest::newRow("wrong types keep defaults")
            << R"({"state":{"localePreference":5,"micDeviceId":7,"outputDeviceId":false,)"
               R"("noiseSuppressionEnabled":"no","echoCancellationEnabled":0,"autoGainControlEnabled":null,)"
               R"("inputGain":"80","outputVolume":true,"roomSoundEffectsVolume":"x","localMutedUsersByServer":[],)"
               R"("memberVolumesByServer":"none","voiceActivationMode":1,"pushToTalkShortcut":null},"version":0})"
            << none << false;
        QTest::newRow("unknown choices keep defaults")
            << R"({"state":{"localePreference":"de","voiceActivationMode":"always-on"},"version":0})" << none
            << false;
        // Bad entries are dropped at the level where they occur. In s1 the 5 and the "loud" volume
        // go while their neighbours stay. In s2 the whole value has the wrong type, so the server
        // does not appear at all.
        QTest::newRow("malformed entries of the maps dropped")
            << R"({"state":{"localMutedUsersByServer":{"s1":["u1",5,"u2"],"s2":"u3"},)"
               R"("memberVolumesByServer":{"s1":{"u1":150,"u2":"loud"},"s2":4}},"version":0})"
            << StateChange([](SettingsState& s) {
                   s.localMutedUsersByServer = {{"s1", {"u1", "u2"}}};
                   s.memberVolumesByServer = {{"s1", {{"u1", 150}}}};
               })
            << false;
        QTest::newRow("runtime fields never read")
            << R"({"state":{"pushToTalkRegistrationStatus":"registered","pushToTalkRegistrationError":"x"},"version":0})"
            << none << false;
        // From here on there is no usable state object in the text, so the result is simply the
        // defaults.
        QTest::newRow("malformed JSON") << R"({"state":{"inputGain":5)" << none << false;
        QTest::newRow("empty text") << "" << none << false;
        QTest::newRow("an array") << "[1,2]" << none << false;
        QTest::newRow("state not an object") << R"({"state":5,"version":0})" << none << false;
        QTest::newRow("no state") << R"({"version":0})" << none << false;
    }

    // Stored values apply from the start, nothing is written back until the next change, and that
    // change replaces whatever was stored with a whole record.
    void storedRecordIsMergedOverTheDefaults() {
        QFETCH(QString, stored);
        QFETCH(StateChange, change);
        QFETCH(bool, otherVersion);

        // The warning is registered before the store is built, since loading happens in the
        // constructor. An ignored message that never arrives fails the test, so this requires the
        // warning as well as allowing it.
        if (otherVersion) {
            QTest::ignoreMessage(QtWarningMsg,
                                 "State loaded from storage couldn't be migrated since no migrate "
                                 "function was provided");
        }
        // Turns any further warning into a failure, including a second copy of the expected one.
        QTest::failOnWarning(QRegularExpression(".*"));

        LocalStorage storage;
        storage.setItem(storage_keys::settings, stored);
        SettingsStore store(storage);
        const SettingsState expected = changed(change);
        QCOMPARE(store.state(), expected);
        // Compares the text character by character: loading must not tidy up or rewrite the
        // record, even when it was refused.
        QCOMPARE(storedRecord(storage), stored);

        // No row stores "next" as the output device, so this is a real change in each case.
        store.setOutputDeviceId(QStringLiteral("next"));
        SettingsState next = expected;
        next.outputDeviceId = "next";
        // The new record is built from the state alone. An unknown field such as "theme"
        // disappears, and a record with a refused version is replaced by a current one.
        QCOMPARE(storedRecord(storage), writeSettingsRecord(next));
    }

    void malformedFileOnDiskIsReplacedByTheNextChange() {
        QTemporaryDir dir;
        const QString path = dir.filePath("local-storage.json");
        // The file itself is valid JSON, and just the text under the settings key is cut off.
        // Storage therefore loads normally, and the damage has to be handled by the settings
        // store.
        writeFile(path, QJsonDocument(QJsonObject{{storage_keys::settings, "{\"state\":"}}).toJson());
        {
            LocalStorage storage(path);
            SettingsStore store(storage);
            QCOMPARE(store.state(), SettingsState{});
            // This change must overwrite the damaged text. The second session below can read "en"
            // only if it did.
            store.setLocalePreference("en");
        }
        LocalStorage reopened(path);
        SettingsStore store(reopened);
        QCOMPARE(store.localePreference(), QStringLiteral("en"));
    }

    void failedWriteIsLoggedOnceAndTheNextChangeCatchesUp() {
        QTemporaryDir dir;
        const QString path = dir.filePath("local-storage.json");
        // A folder where the file should be makes every atomic write fail, even for root.
        QVERIFY(QDir(dir.path()).mkdir("local-storage.json"));
        // Opening storage on a folder already warns about reading. That warning is consumed here,
        // before the stricter rule below begins.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot read local storage"));
        LocalStorage storage(path);
        SettingsStore store(storage);
        QSignalSpy gain(&store, &SettingsStore::inputGainChanged);

        // Exactly one warning for the failed write: no retry, now or later.
        QTest::failOnWarning(QRegularExpression(".*"));
        // Ignored messages are matched before the failure rule applies and are used up by one
        // match, so a second write warning would fail the test.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("local storage write failed"));
        store.setInputGain(120);
        QVERIFY(storage.lastWriteFailed());
        // The failed write must not undo the change or hold back its signal. The running session
        // carries on with the new value.
        QCOMPARE(store.inputGain(), 120);
        QCOMPARE(gain.count(), 1);
        // Gives a retry scheduled through the event loop the chance to run, so that its warning
        // would be caught.
        QCoreApplication::processEvents();
        store.setInputGain(120); // nothing changed: no second attempt
        QCoreApplication::processEvents();
        QVERIFY(QFileInfo(path).isDir());

        // Removing the folder clears the way for the file. rmdir works only on an empty folder, so
        // this also shows that the failed write left nothing inside.
        QVERIFY(QDir(dir.path()).rmdir("local-storage.json"));
        // Any later change saves the whole record, so writing the output volume also carries the
        // gain of 120 that could not be saved before.
        store.setOutputVolume(30);
        QVERIFY(!storage.lastWriteFailed());

        LocalStorage reopened(path);
        SettingsStore restarted(reopened);
        // Read through a new storage and store, so both values must have reached the file.
        QCOMPARE(restarted.inputGain(), 120);
        QCOMPARE(restarted.outputVolume(), 30);
    }
};

// Runs the tests without a GUI application object. The moc include after it supplies the
// meta-object code for the Q_OBJECT class defined above.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settings_store.moc"
