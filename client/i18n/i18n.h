#pragma once

#include "i18n_locale.h"

#include <QCollatorSortKey>
#include <QDateTime>
#include <QHash>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

class QCollator;
class QJSEngine;

namespace zephrin {

namespace i18n {
class DateTimeFormatter;
}

// Dictionary lookup and locale-aware formatting. One instance per application, handed to
// whoever needs it; QML sees it as a context object. Turkish is the fallback language.
//
// QML bindings use the function properties `t`, `date`, `time`, `dateTime`, `number` and
// `relativeTime` (for example `text: i18n.t("common.save")`): reading them makes the binding
// depend on `localeChanged`, so every such binding re-evaluates at once when the language changes.
class I18n : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString locale READ localeName NOTIFY localeChanged)
    Q_PROPERTY(QString formattingTag READ formattingTag NOTIFY localeChanged)
    Q_PROPERTY(QString localePreference READ localePreference WRITE setLocalePreference NOTIFY
                   localePreferenceChanged)
    Q_PROPERTY(QJSValue t READ translateFunction NOTIFY localeChanged)
    Q_PROPERTY(QJSValue date READ formatDateFunction NOTIFY localeChanged)
    Q_PROPERTY(QJSValue time READ formatTimeFunction NOTIFY localeChanged)
    Q_PROPERTY(QJSValue dateTime READ formatDateTimeFunction NOTIFY localeChanged)
    Q_PROPERTY(QJSValue number READ formatNumberFunction NOTIFY localeChanged)
    // i18n.upper(text): capitals by the current language, redrawn when the language changes.
    Q_PROPERTY(QJSValue upper READ upperCaseFunction NOTIFY localeChanged)
    Q_PROPERTY(QJSValue relativeTime READ formatRelativeTimeFunction NOTIFY localeChanged)

public:
    // The system's language tag, such as "en-GB"; re-read when the system locale changes.
    using SystemLanguageSource = std::function<QString()>;
    using Clock = std::function<QDateTime()>;

    explicit I18n(QObject* parent = nullptr);
    explicit I18n(SystemLanguageSource systemLanguage, QObject* parent = nullptr);
    ~I18n() override;

    // The text of `key` in the current language (Turkish when English lacks it), with named
    // placeholders such as {count} filled from `params`. A missing key is returned as itself.
    Q_INVOKABLE QString translate(const QString& key, const QVariantMap& params = {}) const;
    QString translateIn(Locale locale, const QString& key, const QVariantMap& params = {}) const;
    // `locale` is "en" or "tr"; anything else means the current locale.
    Q_INVOKABLE QString translateIn(const QString& locale, const QString& key,
                                    const QVariantMap& params = {}) const;

    // True when `key` has an entry in the current language or in the fallback.
    bool hasKey(const QString& key) const;

    Locale locale() const { return m_locale; }
    Locale currentLocale() const { return m_locale; }
    QString localeName() const;
    QString formattingTag() const { return formattingTag(m_locale); }
    // Chooses `locale` as the preference.
    void setLocale(Locale locale);

    // "system" (the default), "tr" or "en"; any other value counts as "system".
    QString localePreference() const { return m_preference; }
    Q_INVOKABLE void setLocalePreference(const QString& preference);

    QString systemLanguage() const { return m_systemLanguage; }
    void setSystemLanguage(const QString& languageTag);
    // Time source of formatRelativeTime; the wall clock unless a test sets one.
    void setClock(Clock clock);

    static Locale resolveLocale(const QString& preference, const QString& systemLanguage);
    static QString localeName(Locale locale);
    static QString formattingTag(Locale locale);

    // Dates accept QDateTime, QDate, ISO 8601 or RFC 2822 text, or milliseconds since the epoch;
    // a value that gives no valid date is returned as text unchanged. Options use the Intl names
    // (README.md); empty options mean each function's default.
    Q_INVOKABLE QString formatDate(const QVariant& value, const QVariantMap& options = {}) const;
    QString formatDate(const QVariant& value, const QVariantMap& options, Locale locale) const;
    Q_INVOKABLE QString formatTime(const QVariant& value, const QVariantMap& options = {}) const;
    QString formatTime(const QVariant& value, const QVariantMap& options, Locale locale) const;
    Q_INVOKABLE QString formatDateTime(const QVariant& value, const QVariantMap& options = {}) const;
    QString formatDateTime(const QVariant& value, const QVariantMap& options, Locale locale) const;
    Q_INVOKABLE QString formatNumber(double number, const QVariantMap& options = {}) const;
    QString formatNumber(double number, const QVariantMap& options, Locale locale) const;
    Q_INVOKABLE QString formatRelativeTime(const QVariant& value) const;
    QString formatRelativeTime(const QVariant& value, Locale locale) const;

    // Locale-aware order that ignores case and accents and compares digit runs as numbers;
    // options "sensitivity" ("base", "accent", "case", "variant") and "numeric" (bool) as in Intl.
    Q_INVOKABLE int compareText(const QString& a, const QString& b, const QVariantMap& options = {}) const;
    int compareText(const QString& a, const QString& b, const QVariantMap& options, Locale locale) const;
    // Lower case by the locale's rules (Turkish dotted and dotless i).
    // A key whose comparison orders like compareText with the same options: for sorting many
    // names without collating each pair again.
    QCollatorSortKey sortKey(const QString& text, const QVariantMap& options = {}) const;
    Q_INVOKABLE QString lowerCaseText(const QString& text) const;
    QString lowerCaseText(const QString& text, Locale locale) const;
    // Capitals by the language's rules (Turkish i → İ, ı → I); views show capitals through this
    // rather than a font capitalisation, which ignores the language.
    Q_INVOKABLE QString upperCaseText(const QString& text) const;
    QString upperCaseText(const QString& text, Locale locale) const;

signals:
    void localeChanged();
    void localePreferenceChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class DateKind { Date, Time, DateTime };

    void updateLocale();
    QString formatDateValue(DateKind kind, const QVariant& value, const QVariantMap& options,
                            Locale locale) const;
    const i18n::DateTimeFormatter& dateFormatter(DateKind kind, const QVariantMap& options,
                                                 Locale locale) const;
    QCollator& collator(const QVariantMap& options, Locale locale, bool* foldAccents) const;
    QJSValue boundMethod(const char* name) const;

    QJSValue translateFunction() const { return boundMethod("translate"); }
    QJSValue formatDateFunction() const { return boundMethod("formatDate"); }
    QJSValue formatTimeFunction() const { return boundMethod("formatTime"); }
    QJSValue formatDateTimeFunction() const { return boundMethod("formatDateTime"); }
    QJSValue formatNumberFunction() const { return boundMethod("formatNumber"); }
    QJSValue formatRelativeTimeFunction() const { return boundMethod("formatRelativeTime"); }
    QJSValue upperCaseFunction() const { return boundMethod("upperCaseText"); }

    Locale m_locale = Locale::Tr;
    QString m_preference = QStringLiteral("system");
    QString m_systemLanguage;
    SystemLanguageSource m_systemLanguageSource;
    Clock m_clock;

    // Formatting objects are built once per locale and option set.
    mutable QHash<QString, std::shared_ptr<i18n::DateTimeFormatter>> m_dateFormatters;
    mutable QHash<QString, std::shared_ptr<QCollator>> m_collators;
    mutable QPointer<QJSEngine> m_engine;
    mutable QHash<QByteArray, QJSValue> m_boundMethods;
};

} // namespace zephrin
