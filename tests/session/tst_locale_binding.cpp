/*
 * Checks that the settings store and the translator hold the same language preference once bound,
 * whichever side the change starts from. Three tests wire storage, store and translator by hand
 * and call bindLocalePreference; the last goes through App, over a restart and a view reload. Any
 * stored record is written before the store is built on it, and signal spies are attached after
 * binding, so they count only the later change.
 */
#include "core/shell.h"
#include "i18n/i18n.h"
#include "net/secret_backend.h"
#include "no_shell.h"
#include "session/app.h"
#include "state/local_storage.h"
#include "state/locale_binding.h"
#include "state/settings_store.h"
#include "state/storage_keys.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace zephrin;
using namespace zephrin::testing;

// Lets the type serve as a test data column and be read back with QFETCH. The macro has to stand
// at global scope, hence the qualified name.
Q_DECLARE_METATYPE(zephrin::Locale)

namespace {

// Goes through the program's own record writer, so the stored text follows its format; everything
// but the preference keeps its default.
QString recordWithLocale(const QString& preference) {
    SettingsState state;
    state.localePreference = preference;
    return writeSettingsRecord(state);
}

} // namespace

class TestLocaleBinding : public QObject {
    Q_OBJECT

private slots:
    void storedPreferenceAppliesBeforeAnyScreenReads() {
        LocalStorage storage;
        storage.setItem(storage_keys::settings, recordWithLocale("en"));
        SettingsStore settings(storage);
        I18n i18n([] { return QStringLiteral("tr-TR"); });
        // Before binding, only the system language counts, and tr-TR gives Tr. Binding then lets
        // the stored "en" win over it.
        QCOMPARE(i18n.locale(), Locale::Tr);

        bindLocalePreference(settings, i18n);
        QCOMPARE(i18n.localePreference(), QStringLiteral("en"));
        QCOMPARE(i18n.locale(), Locale::En);
    }

    // Preference and locale are separate: "system" is resolved through the system language, and
    // localeChanges counts only changes of the resolved result.
    void changingThePreferenceRedrawsAtOnce_data() {
        QTest::addColumn<QString>("systemLanguage");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<Locale>("expected");
        QTest::addColumn<int>("localeChanges");
        QTest::newRow("system Turkish → en") << "tr-TR"
                                             << "system"
                                             << "en" << Locale::En << 1;
        QTest::newRow("en → tr") << "en-US"
                                 << "en"
                                 << "tr" << Locale::Tr << 1;
        QTest::newRow("tr → system English") << "en-GB"
                                             << "tr"
                                             << "system" << Locale::En << 1;
        // "system" with en-US resolves to En, which is already in use, so the preference moves but
        // no locale signal is due.
        QTest::newRow("en → system English: same locale") << "en-US"
                                                          << "en"
                                                          << "system" << Locale::En << 0;
        // A German system language resolves to Tr, so choosing "tr" outright changes nothing on
        // screen.
        QTest::newRow("system German → tr: same locale") << "de-DE"
                                                         << "system"
                                                         << "tr" << Locale::Tr << 0;
    }

    void changingThePreferenceRedrawsAtOnce() {
        QFETCH(QString, systemLanguage);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(Locale, expected);
        QFETCH(int, localeChanges);

        LocalStorage storage;
        storage.setItem(storage_keys::settings, recordWithLocale(from));
        SettingsStore settings(storage);
        I18n i18n([systemLanguage] { return systemLanguage; });
        bindLocalePreference(settings, i18n);
        QSignalSpy localeChanged(&i18n, &I18n::localeChanged);
        QSignalSpy preferenceChanged(&i18n, &I18n::localePreferenceChanged);

        settings.setLocalePreference(to);
        QCOMPARE(i18n.localePreference(), to);
        QCOMPARE(i18n.locale(), expected);
        QCOMPARE(localeChanged.count(), localeChanges);
        // One signal is due even in rows where the locale stays the same. It also shows that the
        // two-way binding doesn't echo the change back as a second one.
        QCOMPARE(preferenceChanged.count(), 1);
    }

    void choiceMadeThroughI18nIsStored() {
        LocalStorage storage;
        SettingsStore settings(storage);
        I18n i18n([] { return QStringLiteral("tr-TR"); });
        bindLocalePreference(settings, i18n);
        QSignalSpy settingsChanged(&settings, &SettingsStore::localePreferenceChanged);

        i18n.setLocalePreference("en");
        QCOMPARE(settings.localePreference(), QStringLiteral("en"));
        QCOMPARE(settingsChanged.count(), 1);
        // Reads the raw record to show that the choice reached storage, not just the store's
        // memory. A missing record becomes an empty document, so the comparison fails instead of
        // an empty optional being read.
        const auto record =
            QJsonDocument::fromJson(storage.getItem(storage_keys::settings).value_or("").toUtf8());
        QCOMPARE(record["state"]["localePreference"].toString(), QStringLiteral("en"));
    }

    // The application's own store and translator, across a restart and a reload of the views.
    void appKeepsTranslatorAndStoreInStep() {
        QTemporaryDir dataDir;
        NoShell shell;
        // Both launches use the same data directory, which is how the second finds what the first
        // saved. The directory and the shell are declared first so that they outlive each App.
        const auto startApp = [&] {
            return std::make_unique<App>(App::Config{dataDir.path(), {}, nullptr, QStringLiteral("0.0.0")},
                                         shell);
        };
        {
            // The enclosing block destroys this App before the next one opens the directory.
            auto app = startApp();
            QCOMPARE(app->property("settings").value<SettingsStore*>(), app->settings());
            // Fixes the starting language at Turkish whatever the machine uses, so switching to
            // "en" is a real change and gives exactly one signal.
            app->i18n()->setSystemLanguage("tr-TR");
            QSignalSpy localeChanged(app->i18n(), &I18n::localeChanged);
            app->settings()->setLocalePreference("en");
            QCOMPARE(app->i18n()->locale(), Locale::En);
            QCOMPARE(localeChanged.count(), 1);
        }

        auto app = startApp();
        QCOMPARE(app->settings()->localePreference(), QStringLiteral("en"));
        QCOMPARE(app->i18n()->locale(), Locale::En);

        // Blocks until the start coroutine has finished, so the reload below acts on a started
        // application.
        QCoro::waitFor(app->start());
        // Kept to compare addresses after the reload: the views are renewed, but the store must
        // remain the same object.
        SettingsStore* const store = app->settings();
        QSignalSpy reloaded(app.get(), &App::reloaded);
        app->reloadViews();
        // Keeps the event loop running while it waits, since the signal may come after reloadViews
        // has returned.
        QTRY_COMPARE(reloaded.count(), 1);
        QCOMPARE(app->settings(), store);
        QCOMPARE(app->i18n()->localePreference(), QStringLiteral("en"));
    }
};

QTEST_GUILESS_MAIN(TestLocaleBinding)
#include "tst_locale_binding.moc"
