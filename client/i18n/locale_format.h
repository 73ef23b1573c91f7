#pragma once

#include "i18n_locale.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QVariantMap>
#include <optional>

// Formatting of dates, times, numbers and relative times for "en-US" and "tr-TR", following the
// conventions of the platform's internationalisation data for these two locales. Options use the
// names of the JavaScript Intl API (see README.md).
namespace zephrin::i18n {

QLocale qtLocale(Locale locale);

struct DateTimeOptions {
    enum class Field : quint8 { None, Numeric, TwoDigit, Short, Long };
    enum class Style : quint8 { None, Full, Long, Medium, Short };

    Field weekday = Field::None;
    Field year = Field::None;
    Field month = Field::None;
    Field day = Field::None;
    Field hour = Field::None;
    Field minute = Field::None;
    Field second = Field::None;
    Style dateStyle = Style::None;
    Style timeStyle = Style::None;
    std::optional<bool> hour12;

    static DateTimeOptions fromMap(const QVariantMap& options);
    bool hasDateFields() const;
    bool hasTimeFields() const;
};

// A date-time format compiled once for a locale and an option set.
class DateTimeFormatter {
public:
    DateTimeFormatter(Locale locale, const DateTimeOptions& options);
    // Shows the value in local time.
    QString format(const QDateTime& value) const;

private:
    enum class Token : quint8 {
        Literal,
        WeekdayShort,
        WeekdayLong,
        Year,
        Year2,
        Month,
        Month2,
        MonthShort,
        MonthLong,
        Day,
        Day2,
        Hour12,
        Hour12Padded,
        Hour24,
        Hour24Padded,
        Minute2,
        Second2,
        DayPeriod,
    };
    struct Segment {
        Token token;
        QString literal;
    };
    void appendDate(const DateTimeOptions& options);
    void appendTime(const DateTimeOptions& options);
    void add(Token token) { m_segments.append({token, {}}); }
    void addLiteral(const QString& text) { m_segments.append({Token::Literal, text}); }

    Locale m_locale;
    QLocale m_qtLocale;
    QList<Segment> m_segments;
};

// A value given to the date functions as a date: a QDateTime or QDate, an ISO 8601 or RFC 2822
// text, or milliseconds since the epoch. Invalid when no date can be read from it.
QDateTime dateFromValue(const QVariant& value);

struct NumberOptions {
    int minimumFractionDigits = 0;
    int maximumFractionDigits = 3;
    bool useGrouping = true;
    bool percent = false;

    static NumberOptions fromMap(const QVariantMap& options);
};

QString formatNumber(double value, Locale locale, const NumberOptions& options);

enum class RelativeUnit { Minute, Hour, Day };

// The locale's relative-time text in the automatic numeric style ("yesterday" for -1 day).
QString relativeTimeText(Locale locale, RelativeUnit unit, qint64 amount);

// Rounds to the nearest whole amount, halves to the even neighbour.
qint64 roundedAmount(double value);

// Removes accents for comparisons that ignore them, keeping the letters that the locale's
// alphabet treats as letters of their own (Turkish ç, ğ, ö, ş, ü and dotted İ).
QString foldAccents(const QString& text, Locale locale);

} // namespace zephrin::i18n
