// Templates, function entries, lookup with fallbacks, locale resolution and QML bindings.
#include "i18n/dictionary.h"
#include "i18n/i18n.h"

#include <QCoreApplication>
#include <QEvent>
#include <QJSEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

using zephrin::I18n;
using zephrin::Locale;
using zephrin::i18n::Dictionary;
using zephrin::i18n::Template;

// The lookup and localeResolution tables have Locale columns, and Qt Test stores and fetches
// column values through the meta-type system, so the enum has to be known there.
Q_DECLARE_METATYPE(zephrin::Locale)

namespace {

// A QML object whose properties the bindings under test write to.
class BindingProbe : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString label MEMBER m_label NOTIFY changed)
    Q_PROPERTY(QString count MEMBER m_count NOTIFY changed)
    Q_PROPERTY(QString date MEMBER m_date NOTIFY changed)
    Q_PROPERTY(QString number MEMBER m_number NOTIFY changed)
    Q_PROPERTY(QString oneOff MEMBER m_oneOff NOTIFY changed)

public:
    using QObject::QObject;

signals:
    // Shared by all five properties. The tests read values back with property() instead of waiting
    // for this signal.
    void changed();

private:
    QString m_label;
    QString m_count;
    QString m_date;
    QString m_number;
    QString m_oneOff;
};

// Builds a one-entry dictionary and renders that entry. The text is spliced in unchanged as the
// value of "k", so it must already be valid JSON: a quoted string such as "Save", or a whole entry
// object.
QString render(const QString& text, const QVariantMap& params) {
    const Dictionary dictionary = Dictionary::fromJson(QStringLiteral("{\"k\": %1}").arg(text).toUtf8());
    const auto* entry = dictionary.find(QStringLiteral("k"));
    // A rejected entry gives a marker string, so the calling comparison fails with a readable
    // value instead of dereferencing null. The entry pointer is used only while the local
    // dictionary is still alive.
    return entry ? Dictionary::render(*entry, params) : QStringLiteral("<malformed>");
}

// Adds the quotes but escapes nothing, so the text must not contain quotes, backslashes or control
// characters. The rows in templates_data keep to this.
QString quoted(const QString& text) {
    return u'"' + text + u'"';
}

} // namespace

// Qt Test runs each private slot as a test, and a slot named with the suffix _data fills the table
// for the slot of the same name, which then runs once per row. QFETCH looks columns up by name, so
// its variable names must match the addColumn strings.
class TranslateTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test. Both QML tests at the end import this module name, so the
    // registration has to exist before they create a component.
    void initTestCase() { qmlRegisterType<BindingProbe>("ZephrinI18nTest", 1, 0, "BindingProbe"); }

    void templates_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariantMap>("params");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Save" << QVariantMap{} << "Save";
        QTest::newRow("one") << "{count} members" << QVariantMap{{"count", 3}} << "3 members";
        // Only the placeholder goes away; the text around it is kept, so the space before
        // "members" stays at the front of the result.
        QTest::newRow("missing parameter disappears") << "{count} members" << QVariantMap{} << " members";
        QTest::newRow("null parameter disappears")
            << "[{name}]" << QVariantMap{{"name", QVariant::fromValue(nullptr)}} << "[]";
        QTest::newRow("two") << "{first} and {second} are typing..."
                             << QVariantMap{{"first", "Ada"}, {"second", "Can"}}
                             << "Ada and Can are typing...";
        QTest::newRow("repeated") << "{a}-{a}" << QVariantMap{{"a", "x"}} << "x-x";
        QTest::newRow("adjacent") << "{a}{b}" << QVariantMap{{"a", "1"}, {"b", "2"}} << "12";
        QTest::newRow("unused parameter") << "Hi" << QVariantMap{{"a", "1"}} << "Hi";
        // JavaScript numbers can reach C++ as doubles, so a whole value has to print without a
        // decimal part: 3.0 gives "3", while 2.5 below keeps its fraction.
        QTest::newRow("whole double") << "{n}" << QVariantMap{{"n", 3.0}} << "3";
        QTest::newRow("fraction") << "{n}" << QVariantMap{{"n", 2.5}} << "2.5";
        // The sign of negative zero must not reach the text.
        QTest::newRow("negative zero") << "{n}" << QVariantMap{{"n", -0.0}} << "0";
        // 1e20 is above the 64-bit integer limit of about 9.2e18, so whole doubles can't simply be
        // cast to an integer for printing. The digits are also expected in full, without an
        // exponent.
        QTest::newRow("large whole number") << "{n}" << QVariantMap{{"n", 1e20}} << "100000000000000000000";
        QTest::newRow("boolean") << "{b}" << QVariantMap{{"b", true}} << "true";
        QTest::newRow("non-ASCII around")
            << "#{channel} kanalına" << QVariantMap{{"channel", "genel"}} << "#genel kanalına";
        QTest::newRow("unclosed brace stays") << "{count" << QVariantMap{{"count", 1}} << "{count";
        QTest::newRow("empty braces stay") << "{}" << QVariantMap{} << "{}";
        // The parameter "a-b" is supplied on purpose. The braces stay because the hyphen makes the
        // name invalid; a valid name without a value would have vanished instead.
        QTest::newRow("invalid name stays") << "{a-b}" << QVariantMap{{"a-b", 1}} << "{a-b}";
        QTest::newRow("placeholder at the end") << "v{version}" << QVariantMap{{"version", "1.2"}} << "v1.2";
    }

    void templates() {
        QFETCH(QString, text);
        QFETCH(QVariantMap, params);
        QFETCH(QString, expected);
        // Tests the template alone, with no dictionary. An absent name gives an invalid QVariant
        // from params.value(), and parameterText both writes the text and returns the result that
        // the template receives.
        QCOMPARE(Template(text).render([&](const QString& name, QString* out) {
            return zephrin::i18n::parameterText(params.value(name), out);
        }),
                 expected);
        // The same text goes through JSON parsing and Dictionary::render as well, so a plain
        // string entry must behave exactly like a bare template.
        QCOMPARE(render(quoted(text), params), expected);
    }

    void functionEntries_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QVariantMap>("params");
        QTest::addColumn<QString>("expected");
        const QString count = R"({"defaults": {"count": 0}, "text": "{count} members"})";
        QTest::newRow("default used") << count << QVariantMap{} << "0 members";
        QTest::newRow("default overridden") << count << QVariantMap{{"count", 12}} << "12 members";
        // An explicit null counts as not given, so the default 0 fills the placeholder rather than
        // leaving it empty.
        QTest::newRow("null takes default")
            << count << QVariantMap{{"count", QVariant::fromValue(nullptr)}} << "0 members";
        // Cases are tried in order and the first whose condition holds supplies the text. The last
        // one has no "if" and catches everything else.
        const QString suffix =
            R"({"cases": [{"if": "version", "text": "Updating · v{version}"}, {"text": "Updating"}]})";
        QTest::newRow("suffix present") << suffix << QVariantMap{{"version", "2.0.1"}} << "Updating · v2.0.1";
        QTest::newRow("suffix absent") << suffix << QVariantMap{} << "Updating";
        // An empty string fails the "if" just as a missing parameter does, which avoids a dangling
        // "· v" at the end.
        QTest::newRow("suffix empty") << suffix << QVariantMap{{"version", ""}} << "Updating";
        const QString plural = R"({"defaults": {"count": 0}, "cases": [)"
                               R"({"if": "count", "equals": 1, "text": "{count} file"},)"
                               R"({"text": "{count} files"}]})";
        QTest::newRow("equals matches") << plural << QVariantMap{{"count", 1}} << "1 file";
        // JSON and JavaScript don't separate 1 from 1.0, so "equals" has to compare by numeric
        // value and not by the QVariant's type.
        QTest::newRow("equals matches double") << plural << QVariantMap{{"count", 1.0}} << "1 file";
        QTest::newRow("equals differs") << plural << QVariantMap{{"count", 2}} << "2 files";
        // With no count given, the default 0 does not equal 1, so the second case is chosen and
        // the same default fills its placeholder.
        QTest::newRow("equals against default") << plural << QVariantMap{} << "0 files";
        // The condition looks at "max" although the text also prints "used", so a case may depend
        // on a parameter other than the one that varies in the output.
        const QString uses =
            R"({"cases": [{"if": "max", "text": "{used} / {max}"}, {"text": "{used} / ∞"}]})";
        QTest::newRow("condition on another parameter")
            << uses << QVariantMap{{"used", 3}, {"max", 10}} << "3 / 10";
        QTest::newRow("condition fails, fallback case") << uses << QVariantMap{{"used", 3}} << "3 / ∞";
    }

    void functionEntries() {
        QFETCH(QString, entry);
        QFETCH(QVariantMap, params);
        QFETCH(QString, expected);
        // The entry column already holds a JSON object, so it is passed on without quoted().
        QCOMPARE(render(entry, params), expected);
    }

    void malformedDictionariesAreRejected_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("not JSON") << QByteArray("{");
        QTest::newRow("not an object") << QByteArray("[]");
        QTest::newRow("number entry") << QByteArray(R"({"k": 1})");
        QTest::newRow("object without text") << QByteArray(R"({"k": {"defaults": {}}})");
        QTest::newRow("case without text") << QByteArray(R"({"k": {"cases": [{"if": "a"}]}})");
        // If "a" were missing, no case would apply and there would be no text to return. Such an
        // entry is therefore refused at load time rather than at rendering.
        QTest::newRow("no unconditional last case")
            << QByteArray(R"({"k": {"cases": [{"if": "a", "text": "x"}]}})");
        QTest::newRow("no cases") << QByteArray(R"({"k": {"cases": []}})");
    }

    void malformedDictionariesAreRejected() {
        QFETCH(QByteArray, json);
        QString error;
        const Dictionary dictionary = Dictionary::fromJson(json, &error);
        // Each input has to do both: report an error and leave a dictionary with no entries.
        QVERIFY(!error.isEmpty());
        QCOMPARE(dictionary.size(), 0);
    }

    // These rows check the real wording of the application's dictionaries, so rewording one of
    // these entries means updating its row here too.
    void lookup_data() {
        QTest::addColumn<Locale>("locale");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariantMap>("params");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en text") << Locale::En << "common.save" << QVariantMap{} << "Save";
        QTest::newRow("tr text") << Locale::Tr << "common.save" << QVariantMap{} << "Kaydet";
        // A key found in neither language comes back as the key itself, so a gap shows up as
        // readable text rather than as an empty label.
        QTest::newRow("en missing key") << Locale::En << "no.such.key" << QVariantMap{} << "no.such.key";
        QTest::newRow("tr missing key") << Locale::Tr << "no.such.key" << QVariantMap{} << "no.such.key";
        // English has no text of its own for this key, so the Turkish one is used before the key
        // would be.
        QTest::newRow("en slow mode falls back to tr")
            << Locale::En << "channelSidebar.modal.slowmodeLabel" << QVariantMap{} << "Yavaş mod";
        // Parameters are filled into a fallback text as well: 30 goes into the Turkish wording
        // even though English was asked for.
        QTest::newRow("en slow mode seconds")
            << Locale::En << "channelSidebar.modal.slowmodeSeconds" << QVariantMap{{"count", 30}} << "30 sn";
        QTest::newRow("en members default 0")
            << Locale::En << "common.membersCount" << QVariantMap{} << "0 members";
        QTest::newRow("tr members default 0")
            << Locale::Tr << "common.membersCount" << QVariantMap{} << "0 üye";
        QTest::newRow("en members") << Locale::En << "common.membersCount" << QVariantMap{{"count", 42}}
                                    << "42 members";
        QTest::newRow("en people") << Locale::En << "common.peopleCount" << QVariantMap{{"count", 3}}
                                   << "3 people";
        QTest::newRow("en updated at")
            << Locale::En << "common.updatedAt" << QVariantMap{{"value", "today"}} << "Last updated today";
        QTest::newRow("tr updated at")
            << Locale::Tr << "common.updatedAt" << QVariantMap{{"value", "bugün"}} << "Son güncelleme bugün";
        QTest::newRow("en installing with version")
            << Locale::En << "app.updater.installingTitle" << QVariantMap{{"version", "0.1.8"}}
            << "Updating Zephrin · v0.1.8";
        QTest::newRow("en installing without version")
            << Locale::En << "app.updater.installingTitle" << QVariantMap{} << "Updating Zephrin";
        QTest::newRow("tr installing with version")
            << Locale::Tr << "app.updater.installingTitle" << QVariantMap{{"version", "0.1.8"}}
            << "Zephrin güncelleniyor · v0.1.8";
        QTest::newRow("en uses limited") << Locale::En << "serverSettings.invites.uses"
                                         << QVariantMap{{"used", 3}, {"max", 10}} << "Uses: 3 / 10";
        QTest::newRow("en uses unlimited") << Locale::En << "serverSettings.invites.uses"
                                           << QVariantMap{{"used", 3}} << "Uses: 3 / unlimited";
        // A used count of 0 is still printed as "0"; it is the absent max that selects the
        // unlimited wording.
        QTest::newRow("tr uses unlimited") << Locale::Tr << "serverSettings.invites.uses"
                                           << QVariantMap{{"used", 0}} << "Kullanım: 0 / sınırsız";
        // The missing second name leaves the spaces on both sides of its placeholder, hence the
        // double space in the expected text.
        QTest::newRow("en typing two, one missing")
            << Locale::En << "typing.two" << QVariantMap{{"first", "Ada"}} << "Ada and  are typing...";
        QTest::newRow("tr rate limited")
            << Locale::Tr << "errors.api.common.rate_limited" << QVariantMap{{"retryAfterSeconds", 12}}
            << "Çok hızlı işlem yapıyorsun. 12 saniye sonra tekrar dene.";
        QTest::newRow("en forward banner")
            << Locale::En << "chat.forward.banner" << QVariantMap{{"channel", "general"}, {"author", "Ada"}}
            << "↪ Forwarded from #general by Ada";
    }

    void lookup() {
        QFETCH(Locale, locale);
        QFETCH(QString, key);
        QFETCH(QVariantMap, params);
        QFETCH(QString, expected);
        I18n i18n;
        // Set explicitly so that the result doesn't depend on the language of the machine running
        // the test.
        i18n.setLocale(locale);
        QCOMPARE(i18n.translate(key, params), expected);
        // The current locale, an explicit enum and an explicit name must all give the same text,
        // fallbacks included.
        QCOMPARE(i18n.translateIn(locale, key, params), expected);
        QCOMPARE(i18n.translateIn(I18n::localeName(locale), key, params), expected);
    }

    void hasKeyCoversTheFallback() {
        I18n i18n([] { return QStringLiteral("en-US"); });
        QCOMPARE(i18n.locale(), Locale::En);
        QVERIFY(i18n.hasKey(QStringLiteral("common.save")));
        QVERIFY(i18n.hasKey(QStringLiteral("channelSidebar.modal.slowmodeHint")));
        QVERIFY(!i18n.hasKey(QStringLiteral("errors.api.unknown.code")));
    }

    // "de" names no supported locale, so the current one is used. English is current here, which
    // tells the result "Close" apart from the Turkish "Kapat".
    void translateInUnknownLocaleUsesCurrent() {
        I18n i18n([] { return QStringLiteral("en-US"); });
        QCOMPARE(i18n.translateIn(QStringLiteral("de"), QStringLiteral("common.close")),
                 QStringLiteral("Close"));
    }

    // A "tr" or "en" preference wins outright; any other value defers to the system tag. English
    // tags of any region give En, and everything else, including an empty tag, gives Tr.
    void localeResolution_data() {
        QTest::addColumn<QString>("preference");
        QTest::addColumn<QString>("system");
        QTest::addColumn<Locale>("expected");
        QTest::newRow("system German") << "system"
                                       << "de-DE" << Locale::Tr;
        QTest::newRow("system British English") << "system"
                                                << "en-GB" << Locale::En;
        QTest::newRow("system US English") << "system"
                                           << "en-US" << Locale::En;
        QTest::newRow("system bare en") << "system"
                                        << "en" << Locale::En;
        // The tag is trimmed and compared without regard to case, so "  EN-us " still counts as
        // English.
        QTest::newRow("system padded upper case") << "system"
                                                  << "  EN-us " << Locale::En;
        QTest::newRow("system Qt style name") << "system"
                                              << "en_US" << Locale::En;
        QTest::newRow("system Turkish") << "system"
                                        << "tr-TR" << Locale::Tr;
        QTest::newRow("system no tag") << "system"
                                       << "" << Locale::Tr;
        QTest::newRow("system C locale") << "system"
                                         << "C" << Locale::Tr;
        QTest::newRow("tr over English system") << "tr"
                                                << "en-US" << Locale::Tr;
        QTest::newRow("en over German system") << "en"
                                               << "de-DE" << Locale::En;
        QTest::newRow("unknown preference counts as system") << "fr"
                                                             << "en-US" << Locale::En;
    }

    void localeResolution() {
        QFETCH(QString, preference);
        QFETCH(QString, system);
        QFETCH(Locale, expected);
        QCOMPARE(I18n::resolveLocale(preference, system), expected);

        // The same inputs go through a live object, to show that the constructor's language
        // callback and the preference setter reach the same answer as the static function.
        I18n i18n([system] { return system; });
        i18n.setLocalePreference(preference);
        QCOMPARE(i18n.locale(), expected);
        QCOMPARE(i18n.localeName(), expected == Locale::En ? QStringLiteral("en") : QStringLiteral("tr"));
        // The formatting tag follows the resolved locale and not the system's region: an "en-GB"
        // system still formats as "en-US".
        QCOMPARE(i18n.formattingTag(),
                 expected == Locale::En ? QStringLiteral("en-US") : QStringLiteral("tr-TR"));
    }

    void preferenceChangesNotify() {
        I18n i18n([] { return QStringLiteral("de-DE"); });
        QCOMPARE(i18n.localePreference(), QStringLiteral("system"));
        QCOMPARE(i18n.locale(), Locale::Tr);
        // The spies are attached after construction, so their counts start at zero and cover only
        // the changes below.
        QSignalSpy locale(&i18n, &I18n::localeChanged);
        QSignalSpy preference(&i18n, &I18n::localePreferenceChanged);

        i18n.setLocalePreference(QStringLiteral("en"));
        QCOMPARE(locale.count(), 1);
        QCOMPARE(preference.count(), 1);
        QCOMPARE(i18n.translate(QStringLiteral("common.save")), QStringLiteral("Save"));

        // Setting the same preference again must emit neither signal.
        i18n.setLocalePreference(QStringLiteral("en"));
        QCOMPARE(locale.count(), 1);
        QCOMPARE(preference.count(), 1);

        // Same resolved language: only the preference changes.
        i18n.setLocalePreference(QStringLiteral("system"));
        i18n.setLocalePreference(QStringLiteral("tr"));
        // From "en", the step to "system" resolves to Tr through de-DE and raises both counts to
        // 2. The step to "tr" stays on Tr, so only the preference count goes on to 3.
        QCOMPARE(preference.count(), 3);
        QCOMPARE(locale.count(), 2);

        // Choosing a locale directly also stores it as the preference, so it is no longer tied to
        // the system language.
        i18n.setLocale(Locale::En);
        QCOMPARE(i18n.localePreference(), QStringLiteral("en"));
        QCOMPARE(locale.count(), 3);
    }

    void systemLanguageChangeFollowsOnlyWithSystemPreference() {
        QString system = QStringLiteral("de-DE");
        // Captured by reference, so the assignment below changes what the callback returns the
        // next time it is asked.
        I18n i18n([&system] { return system; });
        QSignalSpy locale(&i18n, &I18n::localeChanged);

        system = QStringLiteral("en-GB");
        QEvent change(QEvent::LocaleChange);
        // The event carries no language, so I18n has to ask its callback again. sendEvent delivers
        // synchronously, which is why the new locale can be checked without running an event loop.
        QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
        QCOMPARE(i18n.locale(), Locale::En);
        QCOMPARE(locale.count(), 1);

        i18n.setLocalePreference(QStringLiteral("tr"));
        QCOMPARE(locale.count(), 2);
        // With "tr" fixed, neither call may have an effect. Had "en-US" been followed even
        // briefly, the count would have gone past 2 although the final locale is Tr again.
        i18n.setSystemLanguage(QStringLiteral("en-US"));
        i18n.setSystemLanguage(QStringLiteral("de-DE"));
        QCOMPARE(i18n.locale(), Locale::Tr);
        QCOMPARE(locale.count(), 2);
    }

    void qmlBindingsFollowTheLanguage() {
        // Declared before the engine so that it is destroyed after it: the context property holds
        // a plain pointer, and the bindings call into this object.
        I18n i18n([] { return QStringLiteral("tr-TR"); });
        QQmlEngine engine;
        engine.rootContext()->setContextProperty(QStringLiteral("i18n"), &i18n);
        QQmlComponent component(&engine);
        // JavaScript months start at 0, so the 2 in new Date(2024, 2, 5, 14, 7) is March, as the
        // expected dates below show.
        component.setData(R"(
            import ZephrinI18nTest
            BindingProbe {
                label: i18n.t("common.save")
                count: i18n.t("common.membersCount", { count: 4 })
                date: i18n.date(new Date(2024, 2, 5, 14, 7))
                number: i18n.number(1234.5)
                oneOff: i18n.translate("common.close")
            })",
                          QUrl());
        // The bindings are evaluated during creation. The caller owns the returned object, and it
        // is null when the QML has errors, which the next check prints.
        std::unique_ptr<QObject> probe(component.create());
        QVERIFY2(probe, qPrintable(component.errorString()));
        QCOMPARE(probe->property("label").toString(), QStringLiteral("Kaydet"));
        QCOMPARE(probe->property("count").toString(), QStringLiteral("4 üye"));
        QCOMPARE(probe->property("date").toString(), QStringLiteral("05 Mart 2024"));
        QCOMPARE(probe->property("number").toString(), QStringLiteral("1.234,5"));
        // This property uses translate() where the label uses t(). It is read only before the
        // switch, so the test makes no statement about it updating afterwards.
        QCOMPARE(probe->property("oneOff").toString(), QStringLiteral("Kapat"));

        // The probe is not created again: the new values below can only come from its existing
        // bindings being evaluated anew.
        i18n.setLocalePreference(QStringLiteral("en"));
        QCOMPARE(probe->property("label").toString(), QStringLiteral("Save"));
        QCOMPARE(probe->property("count").toString(), QStringLiteral("4 members"));
        QCOMPARE(probe->property("date").toString(), QStringLiteral("March 05, 2024"));
        QCOMPARE(probe->property("number").toString(), QStringLiteral("1,234.5"));
    }

    void instanceOutlivesQmlEngines() {
        I18n i18n([] { return QStringLiteral("en-US"); });
        // The second round shows that a fresh engine can use the same instance after the first
        // engine has been destroyed at the end of its iteration.
        for (int round = 0; round < 2; ++round) {
            auto engine = std::make_unique<QQmlEngine>();
            engine->rootContext()->setContextProperty(QStringLiteral("i18n"), &i18n);
            QQmlComponent component(engine.get());
            component.setData("import ZephrinI18nTest\nBindingProbe { label: i18n.t(\"common.add\") }",
                              QUrl());
            std::unique_ptr<QObject> probe(component.create());
            QVERIFY2(probe, qPrintable(component.errorString()));
            QCOMPARE(probe->property("label").toString(), QStringLiteral("Add"));
            // The probe goes first, while its engine still exists. The component is declared after
            // the engine and so is also destroyed before it.
            probe.reset();
            // Forces a collection now instead of at some later time. If the JavaScript side owned
            // i18n, it could try to delete this stack object here or when the engine goes away.
            engine->collectGarbage();
        }
        QCOMPARE(i18n.translate(QStringLiteral("common.add")), QStringLiteral("Add"));
    }
};

// Creates a QCoreApplication, which is enough because nothing here shows a window. The
// LocaleChange test needs that instance as the receiver of its event. The include below is
// required because classes with Q_OBJECT are defined in this source file.
QTEST_GUILESS_MAIN(TranslateTest)
#include "tst_i18n_translate.moc"
