/*
 * Holds the active language and answers requests for translated texts, dates, numbers, relative
 * times and collation in it. The language comes from the user's preference or, failing that, the
 * system's; the setters and the application's locale events lead to updateLocale, which signals
 * real changes only. Lookups fall back to the Turkish dictionary and then to the key. Formatters,
 * collators and QML method values are cached from const methods without a lock, so an instance
 * belongs to one thread.
 */
#include "i18n.h"

#include "dictionary.h"
#include "locale_format.h"

#include <QCollator>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QJSEngine>
#include <QLocale>

namespace zephrin {

namespace {

struct BuiltInDictionaries {
    i18n::Dictionary en;
    i18n::Dictionary tr;
};

// A missing or malformed file is not fatal: it logs a warning and gives an empty dictionary, so
// lookups go on to the fallback in translateIn.
i18n::Dictionary loadDictionary(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("i18n: dictionary %s is missing", qPrintable(path));
        return {};
    }
    QString error;
    i18n::Dictionary dictionary = i18n::Dictionary::fromJson(file.readAll(), &error);
    if (!error.isEmpty())
        qWarning("i18n: dictionary %s is malformed: %s", qPrintable(path), qPrintable(error));
    return dictionary;
}

// The dictionaries are constant, so every I18n instance shares one parsed copy.
const BuiltInDictionaries& dictionaries() {
    // Loaded on first use, and both languages together, since Turkish also serves as the fallback
    // for English.
    static const BuiltInDictionaries loaded{loadDictionary(QStringLiteral(":/zephrin/i18n/en.json")),
                                            loadDictionary(QStringLiteral(":/zephrin/i18n/tr.json"))};
    return loaded;
}

const i18n::Dictionary& dictionaryFor(Locale locale) {
    return locale == Locale::En ? dictionaries().en : dictionaries().tr;
}

QString systemLanguageTag() {
    const QLocale system = QLocale::system();
    const QStringList languages = system.uiLanguages();
    return languages.isEmpty() ? system.name() : languages.constFirst();
}

// The kind is a DateKind cast to int, so these case numbers depend on the order of that enum.
QVariantMap defaultOptions(int kind) {
    switch (kind) {
    case 0:
        return {{QStringLiteral("day"), QStringLiteral("2-digit")},
                {QStringLiteral("month"), QStringLiteral("long")},
                {QStringLiteral("year"), QStringLiteral("numeric")}};
    case 1:
        return {{QStringLiteral("hour"), QStringLiteral("2-digit")},
                {QStringLiteral("minute"), QStringLiteral("2-digit")}};
    default:
        return {{QStringLiteral("dateStyle"), QStringLiteral("medium")},
                {QStringLiteral("timeStyle"), QStringLiteral("short")}};
    }
}

// QVariantMap iterates in key order, so equal options give one key however they were inserted:
// prefix 0 with month long and day 2-digit gives "0day=2-digit;month=long;". Empty options give
// the prefix alone, which becomes the cache entry for the defaults.
QString optionsKey(QChar prefix, const QVariantMap& options) {
    QString key(prefix);
    for (auto it = options.constBegin(); it != options.constEnd(); ++it) {
        key.append(it.key());
        key.append(u'=');
        key.append(it.value().toString());
        key.append(u';');
    }
    return key;
}

} // namespace

I18n::I18n(QObject* parent)
    : I18n(SystemLanguageSource(systemLanguageTag), parent) {}

I18n::I18n(SystemLanguageSource systemLanguage, QObject* parent)
    : QObject(parent)
    , m_systemLanguageSource(std::move(systemLanguage))
    , m_clock([] { return QDateTime::currentDateTimeUtc(); }) {
    // QML must never take ownership of the application's instance.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    if (m_systemLanguageSource)
        m_systemLanguage = m_systemLanguageSource();
    m_locale = resolveLocale(m_preference, m_systemLanguage);
    // The filter is what makes the language follow the system at run time. An instance created
    // before the application object gets no such events and depends on setSystemLanguage.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

I18n::~I18n() = default;

// An explicit preference wins. Otherwise only the start of the system tag counts, so both en-GB
// and en_US give English, while de-DE or an empty tag gives Turkish.
Locale I18n::resolveLocale(const QString& preference, const QString& systemLanguage) {
    if (preference == u"tr")
        return Locale::Tr;
    if (preference == u"en")
        return Locale::En;
    return systemLanguage.trimmed().toLower().startsWith(u"en") ? Locale::En : Locale::Tr;
}

QString I18n::localeName(Locale locale) {
    return locale == Locale::En ? QStringLiteral("en") : QStringLiteral("tr");
}

QString I18n::formattingTag(Locale locale) {
    return locale == Locale::En ? QStringLiteral("en-US") : QStringLiteral("tr-TR");
}

QString I18n::localeName() const {
    return localeName(m_locale);
}

void I18n::setLocale(Locale locale) {
    setLocalePreference(localeName(locale));
}

// Anything but tr or en is stored as system. localePreferenceChanged goes out before the locale is
// resolved again, so its handlers still see the old language. Going from system to en on an
// English system changes the preference but emits no localeChanged.
void I18n::setLocalePreference(const QString& preference) {
    const QString normalized =
        preference == u"tr" || preference == u"en" ? preference : QStringLiteral("system");
    if (normalized == m_preference)
        return;
    m_preference = normalized;
    emit localePreferenceChanged();
    updateLocale();
}

void I18n::setSystemLanguage(const QString& languageTag) {
    if (languageTag == m_systemLanguage)
        return;
    // Stored even while an explicit preference hides it, so a later return to system uses the
    // current language.
    m_systemLanguage = languageTag;
    updateLocale();
}

// An empty clock restores the real one. formatRelativeTime takes its present moment from here, so
// a fixed clock makes its output repeatable.
void I18n::setClock(Clock clock) {
    m_clock = clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); });
}

void I18n::updateLocale() {
    const Locale resolved = resolveLocale(m_preference, m_systemLanguage);
    if (resolved == m_locale)
        return;
    // Assigned before the signal, so handlers that fetch their texts again get the new language.
    m_locale = resolved;
    emit localeChanged();
}

bool I18n::eventFilter(QObject* watched, QEvent* event) {
    // A filter on the application object sees the events of its other objects too; comparing
    // watched keeps this to the application's own notification. The event is then passed on and
    // not consumed.
    if (event->type() == QEvent::LocaleChange && watched == QCoreApplication::instance() &&
        m_systemLanguageSource)
        setSystemLanguage(m_systemLanguageSource());
    return QObject::eventFilter(watched, event);
}

QString I18n::translate(const QString& key, const QVariantMap& params) const {
    return translateIn(m_locale, key, params);
}

// Tries the requested language, then Turkish, then returns the key itself, so a missing
// translation shows up as its key. The parameters are filled in for a fallback text as well.
QString I18n::translateIn(Locale locale, const QString& key, const QVariantMap& params) const {
    const i18n::Entry* entry = dictionaryFor(locale).find(key);
    if (!entry && locale != Locale::Tr)
        entry = dictionaries().tr.find(key);
    if (!entry)
        return key;
    return i18n::Dictionary::render(*entry, params);
}

QString I18n::translateIn(const QString& locale, const QString& key, const QVariantMap& params) const {
    // An unknown locale name means the current language and is not an error.
    const Locale chosen = locale == u"en" ? Locale::En : locale == u"tr" ? Locale::Tr : m_locale;
    return translateIn(chosen, key, params);
}

// Follows the same fallback as translateIn, so a key found only in the Turkish dictionary counts
// as present.
bool I18n::hasKey(const QString& key) const {
    return dictionaryFor(m_locale).contains(key) || dictionaries().tr.contains(key);
}

// Returns a cached formatter, building it on first use. The map holds shared pointers, so the
// returned reference stays valid when later insertions rearrange the hash.
const i18n::DateTimeFormatter& I18n::dateFormatter(DateKind kind, const QVariantMap& options,
                                                   Locale locale) const {
    // One character encodes both kind and language: a kind value of 2 in English gives 0 + 2 * 2 +
    // 1, the digit 5. The options alone would let a Turkish and an English formatter share an
    // entry.
    const QChar prefix = QChar(u'0' + int(kind) * 2 + (locale == Locale::En ? 1 : 0));
    const QString key = optionsKey(prefix, options);
    auto it = m_dateFormatters.constFind(key);
    if (it != m_dateFormatters.constEnd())
        return **it;

    // The defaults replace an empty map and are not merged into a partial one, so passing a single
    // option drops all of them.
    QVariantMap effective = options.isEmpty() ? defaultOptions(int(kind)) : options;
    i18n::DateTimeOptions parsed = i18n::DateTimeOptions::fromMap(effective);
    // Options that name no field still show something, as the Intl formatters do.
    using Field = i18n::DateTimeOptions::Field;
    if (!parsed.hasDateFields() && !parsed.hasTimeFields()) {
        // The two tests overlap on purpose: Date fills only the date fields, Time only the time
        // fields, and DateTime passes both.
        if (kind != DateKind::Time) {
            parsed.year = Field::Numeric;
            parsed.month = Field::Numeric;
            parsed.day = Field::Numeric;
        }
        if (kind != DateKind::Date) {
            parsed.hour = Field::Numeric;
            parsed.minute = Field::TwoDigit;
            parsed.second = Field::TwoDigit;
        }
    }
    auto formatter = std::make_shared<i18n::DateTimeFormatter>(locale, parsed);
    m_dateFormatters.insert(key, formatter);
    return *formatter;
}

QString I18n::formatDateValue(DateKind kind, const QVariant& value, const QVariantMap& options,
                              Locale locale) const {
    const QDateTime date = i18n::dateFromValue(value);
    // A value that cannot be read as a date is shown as its own text, so the caller's input stays
    // visible.
    if (!date.isValid())
        return value.toString();
    return dateFormatter(kind, options, locale).format(date);
}

// The overloads without a locale read m_locale when called, so text already on screen has to be
// requested again after localeChanged.
QString I18n::formatDate(const QVariant& value, const QVariantMap& options) const {
    return formatDateValue(DateKind::Date, value, options, m_locale);
}

QString I18n::formatDate(const QVariant& value, const QVariantMap& options, Locale locale) const {
    return formatDateValue(DateKind::Date, value, options, locale);
}

QString I18n::formatTime(const QVariant& value, const QVariantMap& options) const {
    return formatDateValue(DateKind::Time, value, options, m_locale);
}

QString I18n::formatTime(const QVariant& value, const QVariantMap& options, Locale locale) const {
    return formatDateValue(DateKind::Time, value, options, locale);
}

QString I18n::formatDateTime(const QVariant& value, const QVariantMap& options) const {
    return formatDateValue(DateKind::DateTime, value, options, m_locale);
}

QString I18n::formatDateTime(const QVariant& value, const QVariantMap& options, Locale locale) const {
    return formatDateValue(DateKind::DateTime, value, options, locale);
}

QString I18n::formatNumber(double number, const QVariantMap& options) const {
    return formatNumber(number, options, m_locale);
}

QString I18n::formatNumber(double number, const QVariantMap& options, Locale locale) const {
    return i18n::formatNumber(number, locale, i18n::NumberOptions::fromMap(options));
}

QString I18n::formatRelativeTime(const QVariant& value) const {
    return formatRelativeTime(value, m_locale);
}

// Negative amounts lie in the past and positive ones in the future, and the limits apply to both
// alike. Each unit is computed from the rounded smaller one: exactly 48 hours ago gives -2880
// minutes, then -48 hours, then -2 days, and the days are shown. An invalid date reads as just
// now.
QString I18n::formatRelativeTime(const QVariant& value, Locale locale) const {
    const QString justNow = QStringLiteral("notifications.time.justNow");
    const QDateTime date = i18n::dateFromValue(value);
    if (!date.isValid())
        return translateIn(locale, justNow);

    const qint64 elapsedMs = date.toMSecsSinceEpoch() - m_clock().toMSecsSinceEpoch();
    const qint64 minutes = i18n::roundedAmount(double(elapsedMs) / 60000.0);
    if (qAbs(minutes) < 1)
        return translateIn(locale, justNow);
    if (qAbs(minutes) < 60)
        return i18n::relativeTimeText(locale, i18n::RelativeUnit::Minute, minutes);
    const qint64 hours = i18n::roundedAmount(double(minutes) / 60.0);
    if (qAbs(hours) < 24)
        return i18n::relativeTimeText(locale, i18n::RelativeUnit::Hour, hours);
    const qint64 days = i18n::roundedAmount(double(hours) / 24.0);
    if (qAbs(days) < 7)
        return i18n::relativeTimeText(locale, i18n::RelativeUnit::Day, days);
    // From 7 days away in either direction, the day and short month replace the count. The year is
    // not included.
    static const QVariantMap shortDate{{QStringLiteral("day"), QStringLiteral("2-digit")},
                                       {QStringLiteral("month"), QStringLiteral("short")}};
    return dateFormatter(DateKind::Date, shortDate, locale).format(date);
}

// QCollator can switch case sensitivity but not accents, so the caller is told through foldAccents
// to fold both strings first. base ignores case and accents, accent ignores case only, case
// ignores accents only, and variant ignores neither.
QCollator& I18n::collator(const QVariantMap& options, Locale locale, bool* foldAccents) const {
    const QString sensitivity =
        options.value(QStringLiteral("sensitivity"), QStringLiteral("base")).toString();
    const QVariant numericOption = options.value(QStringLiteral("numeric"));
    // Numeric order is on unless turned off explicitly, so "file2" sorts before "file10".
    const bool numeric = numericOption.isValid() ? numericOption.toBool() : true;
    const bool caseSensitive = sensitivity == u"case" || sensitivity == u"variant";
    *foldAccents = sensitivity == u"base" || sensitivity == u"case";

    // Accent folding is not part of the key because it changes the strings and not the collator;
    // base and accent therefore share one.
    const QString key = QStringLiteral("%1%2%3")
                            .arg(locale == Locale::En ? u'e' : u't')
                            .arg(caseSensitive ? u'c' : u'i')
                            .arg(numeric ? u'n' : u's');
    auto it = m_collators.find(key);
    if (it == m_collators.end()) {
        auto created = std::make_shared<QCollator>(i18n::qtLocale(locale));
        created->setCaseSensitivity(caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
        created->setNumericMode(numeric);
        it = m_collators.insert(key, created);
    }
    return **it;
}

int I18n::compareText(const QString& a, const QString& b, const QVariantMap& options) const {
    return compareText(a, b, options, m_locale);
}

int I18n::compareText(const QString& a, const QString& b, const QVariantMap& options, Locale locale) const {
    bool fold = false;
    QCollator& c = collator(options, locale, &fold);
    const int result =
        fold ? c.compare(i18n::foldAccents(a, locale), i18n::foldAccents(b, locale)) : c.compare(a, b);
    // Reduced to -1, 0 or 1, since QCollator promises only the sign.
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}

// Uses the same collator and folding as compareText, so sorting by keys gives the same order
// without collating the strings again for each comparison. Compare only keys made with the same
// options and language, and rebuild stored ones after localeChanged.
QCollatorSortKey I18n::sortKey(const QString& text, const QVariantMap& options) const {
    bool fold = false;
    QCollator& c = collator(options, m_locale, &fold);
    return c.sortKey(fold ? i18n::foldAccents(text, m_locale) : text);
}

QString I18n::lowerCaseText(const QString& text) const {
    return lowerCaseText(text, m_locale);
}

QString I18n::lowerCaseText(const QString& text, Locale locale) const {
    return i18n::qtLocale(locale).toLower(text);
}

QString I18n::upperCaseText(const QString& text) const {
    return upperCaseText(text, m_locale);
}

QString I18n::upperCaseText(const QString& text, Locale locale) const {
    return i18n::qtLocale(locale).toUpper(text);
}

// Returns an undefined value while no QML engine knows this object. The name has to be that of a
// method visible to QML, since it is looked up as a property of the wrapper.
QJSValue I18n::boundMethod(const char* name) const {
    QJSEngine* engine = qjsEngine(this);
    if (!engine)
        return {};
    // A QJSValue belongs to the engine that made it, so the cached methods are dropped when the
    // object is used from another one.
    if (m_engine != engine) {
        m_boundMethods.clear();
        m_engine = engine;
    }
    const QByteArray key(name);
    auto it = m_boundMethods.constFind(key);
    if (it != m_boundMethods.constEnd())
        return *it;
    // A method read from the object's wrapper stays bound to this object, so QML may call it as
    // a plain function.
    const QJSValue method =
        engine->toScriptValue(const_cast<I18n*>(this)).property(QString::fromLatin1(name));
    m_boundMethods.insert(key, method);
    return method;
}

} // namespace zephrin
