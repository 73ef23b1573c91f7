/*
 * Turns dates, numbers and relative amounts into English or Turkish text, and strips accents for
 * comparisons. Option maps are first read into plain structs, where a missing or unknown choice
 * becomes a default. A date format is compiled in the constructor: the date part, a joiner and the
 * time part are appended in display order to a segment list, which format() then walks for each
 * value without changing it, so one formatter can serve many values. Incoming values become a
 * QDateTime separately, before formatting. Relative texts borrow the number formatter for their
 * counts, and the free functions keep no state between calls.
 */
#include "locale_format.h"

#include <QDate>
#include <cmath>

namespace zephrin::i18n {

namespace {

using Field = DateTimeOptions::Field;
using Style = DateTimeOptions::Style;

// A missing option arrives as an invalid QVariant, whose text is empty, so it ends as None just
// like an unknown word. "narrow" shares Short, so it gives the same abbreviated name as "short".
Field fieldFrom(const QVariant& value) {
    const QString text = value.toString();
    if (text == u"numeric")
        return Field::Numeric;
    if (text == u"2-digit")
        return Field::TwoDigit;
    if (text == u"short" || text == u"narrow")
        return Field::Short;
    if (text == u"long")
        return Field::Long;
    return Field::None;
}

Style styleFrom(const QVariant& value) {
    const QString text = value.toString();
    if (text == u"full")
        return Style::Full;
    if (text == u"long")
        return Style::Long;
    if (text == u"medium")
        return Style::Medium;
    if (text == u"short")
        return Style::Short;
    return Style::None;
}

// Pads but does not cut: 5 gives "05", 12 stays "12".
QString twoDigits(int value) {
    return QString::number(value).rightJustified(2, u'0');
}

} // namespace

// The formatter takes weekday and month names from this QLocale; field order, separators and AM/PM
// texts are set by hand in the code below.
QLocale qtLocale(Locale locale) {
    return locale == Locale::En ? QLocale(QLocale::English, QLocale::UnitedStates)
                                : QLocale(QLocale::Turkish, QLocale::Turkey);
}

DateTimeOptions DateTimeOptions::fromMap(const QVariantMap& options) {
    DateTimeOptions result;
    result.weekday = fieldFrom(options.value(QStringLiteral("weekday")));
    result.year = fieldFrom(options.value(QStringLiteral("year")));
    result.month = fieldFrom(options.value(QStringLiteral("month")));
    result.day = fieldFrom(options.value(QStringLiteral("day")));
    result.hour = fieldFrom(options.value(QStringLiteral("hour")));
    result.minute = fieldFrom(options.value(QStringLiteral("minute")));
    result.second = fieldFrom(options.value(QStringLiteral("second")));
    result.dateStyle = styleFrom(options.value(QStringLiteral("dateStyle")));
    result.timeStyle = styleFrom(options.value(QStringLiteral("timeStyle")));
    // hour12 has three states. Left unset, it lets appendTime pick the locale's own clock, which
    // an explicit false must not do, so an absent or null entry is not converted to a bool.
    const QVariant hour12 = options.value(QStringLiteral("hour12"));
    if (hour12.isValid() && !hour12.isNull())
        result.hour12 = hour12.toBool();
    return result;
}

// A style counts as a field because appendDate expands it into single fields. The constructor
// relies on this answer to decide whether there is a date part at all.
bool DateTimeOptions::hasDateFields() const {
    return dateStyle != Style::None || weekday != Field::None || year != Field::None ||
           month != Field::None || day != Field::None;
}

bool DateTimeOptions::hasTimeFields() const {
    return timeStyle != Style::None || hour != Field::None || minute != Field::None || second != Field::None;
}

// Date goes before time because format() writes segments in the order they were appended. Options
// with neither date nor time fields leave the list empty, and format() then returns an empty
// string; defaults have to be filled in by the caller.
DateTimeFormatter::DateTimeFormatter(Locale locale, const DateTimeOptions& options)
    : m_locale(locale)
    , m_qtLocale(qtLocale(locale)) {
    const bool date = options.hasDateFields();
    const bool time = options.hasTimeFields();
    if (date)
        appendDate(options);
    if (date && time) {
        // Only the style decides the English joiner: dateStyle "long" gives "March 5, 2024 at 2:30
        // PM", while month "long" without a style is joined with a comma.
        const bool longDate = options.dateStyle == Style::Full || options.dateStyle == Style::Long;
        if (m_locale == Locale::Tr)
            addLiteral(QStringLiteral(" "));
        else
            addLiteral(longDate ? QStringLiteral(" at ") : QStringLiteral(", "));
    }
    if (time)
        appendTime(options);
}

// Expands a style into single fields, then writes them in the locale's order. A style overwrites
// month, day and year, but a weekday passed next to a long, medium or short style survives and is
// shown too.
void DateTimeFormatter::appendDate(const DateTimeOptions& options) {
    DateTimeOptions o = options;
    switch (options.dateStyle) {
    case Style::Full:
        o.weekday = Field::Long;
        o.month = Field::Long;
        o.day = Field::Numeric;
        o.year = Field::Numeric;
        break;
    case Style::Long:
        o.month = Field::Long;
        o.day = Field::Numeric;
        o.year = Field::Numeric;
        break;
    case Style::Medium:
        o.month = Field::Short;
        o.day = Field::Numeric;
        o.year = Field::Numeric;
        break;
    // For 5 March 2024 English gives "3/5/24". Turkish keeps the full year, and the padding rule
    // further down makes it "05.03.2024".
    case Style::Short:
        o.month = Field::Numeric;
        o.day = Field::Numeric;
        o.year = m_locale == Locale::En ? Field::TwoDigit : Field::Numeric;
        break;
    case Style::None:
        break;
    }

    const bool textMonth = o.month == Field::Short || o.month == Field::Long;
    // These tokens have a value even for a field that is None: a missing weekday still maps to
    // WeekdayShort. Each one may therefore be added only after checking that its field was
    // requested.
    const Token weekday = o.weekday == Field::Long ? Token::WeekdayLong : Token::WeekdayShort;
    const Token year = o.year == Field::TwoDigit ? Token::Year2 : Token::Year;
    const Token month = o.month == Field::Long       ? Token::MonthLong
                        : o.month == Field::Short    ? Token::MonthShort
                        : o.month == Field::TwoDigit ? Token::Month2
                                                     : Token::Month;
    const Token day = o.day == Field::TwoDigit ? Token::Day2 : Token::Day;
    const bool hasYear = o.year != Field::None;
    const bool hasMonth = o.month != Field::None;
    const bool hasDay = o.day != Field::None;

    // Collects the fields that share one separator; the loop below joins them. English dates with
    // a month name do not use it, as their separators differ from gap to gap.
    QList<Token> order;
    QString separator;
    if (m_locale == Locale::En) {
        if (o.weekday != Field::None) {
            add(weekday);
            // The comma needs something after it: a weekday alone gives "Tuesday", not "Tuesday,
            // ".
            if (hasYear || hasMonth || hasDay)
                addLiteral(QStringLiteral(", "));
        }
        if (textMonth) {
            // "March 5, 2024", "Mar 5", "March 2024"
            add(month);
            if (hasDay) {
                addLiteral(QStringLiteral(" "));
                add(day);
            }
            if (hasYear) {
                // The comma keeps day and year apart, as in "March 5, 2024"; without a day a space
                // is enough, as in "March 2024".
                addLiteral(hasDay ? QStringLiteral(", ") : QStringLiteral(" "));
                add(year);
            }
            // The whole date is already written here, so the joining loop must not run.
            return;
        }
        if (hasMonth)
            order.append(month);
        if (hasDay)
            order.append(day);
        if (hasYear)
            order.append(year);
        separator = QStringLiteral("/");
    } else {
        if (textMonth) {
            // "5 Mart 2024", "05 Mar", with the weekday after the date
            if (hasDay)
                order.append(day);
            order.append(month);
            if (hasYear)
                order.append(year);
            separator = QStringLiteral(" ");
        } else {
            // All-numeric Turkish dates pad day and month: "05.03.2024".
            const int numericFields = int(hasDay) + int(hasMonth) + int(hasYear);
            // A single field keeps the requested width, so a lone day reads "5". From two fields
            // on, day and month are padded whatever was asked for: month and year give "03.2024".
            const bool pad = numericFields > 1;
            if (hasDay)
                order.append(pad ? Token::Day2 : day);
            if (hasMonth)
                order.append(pad ? Token::Month2 : month);
            if (hasYear)
                order.append(year);
            separator = QStringLiteral(".");
        }
    }
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (i > 0)
            addLiteral(separator);
        add(order.at(i));
    }
    // Turkish puts the weekday last, "5 Mart 2024 Salı"; the space is left out when the weekday
    // stands alone.
    if (m_locale == Locale::Tr && o.weekday != Field::None) {
        if (!order.isEmpty())
            addLiteral(QStringLiteral(" "));
        add(weekday);
    }
}

void DateTimeFormatter::appendTime(const DateTimeOptions& options) {
    Field hour = options.hour;
    Field minute = options.minute;
    Field second = options.second;
    // A time style replaces hour, minute and second as a set. Every style except Short shows
    // seconds, so "medium" gives "14:30:05" in Turkish and "short" gives "14:30".
    if (options.timeStyle != Style::None) {
        hour = Field::Numeric;
        minute = Field::TwoDigit;
        second = options.timeStyle == Style::Short ? Field::None : Field::TwoDigit;
    }
    // An explicit hour12 wins; otherwise English uses the 12-hour clock and Turkish the 24-hour
    // clock.
    const bool twelveHour = options.hour12.value_or(m_locale == Locale::En);
    const bool hasHour = hour != Field::None;

    // The day period depends on an hour being shown, so minutes alone get none. Turkish places it
    // before the hour, English after the last time field.
    if (hasHour && twelveHour && m_locale == Locale::Tr) {
        add(Token::DayPeriod); // "ÖS 2:30"
        addLiteral(QStringLiteral(" "));
    }
    if (hasHour) {
        // The requested width matters on the 12-hour clock only. The 24-hour clock pads in both
        // cases, so 9 o'clock reads "09:00" even with hour "numeric".
        if (twelveHour)
            add(hour == Field::TwoDigit ? Token::Hour12Padded : Token::Hour12);
        else
            add(Token::Hour24Padded);
    }
    // Any requested width gives two digits here and for seconds, so seven minutes past two reads
    // "2:07".
    if (minute != Field::None) {
        if (hasHour)
            addLiteral(QStringLiteral(":"));
        add(Token::Minute2);
    }
    if (second != Field::None) {
        // The colon needs a field before it, so seconds on their own start without one.
        if (hasHour || minute != Field::None)
            addLiteral(QStringLiteral(":"));
        add(Token::Second2);
    }
    if (hasHour && twelveHour && m_locale == Locale::En) {
        addLiteral(QStringLiteral(" "));
        add(Token::DayPeriod);
    }
}

// Does not test validity, so an invalid date has to be caught before this call.
QString DateTimeFormatter::format(const QDateTime& value) const {
    // Date and time are both taken from the converted value. Near midnight the conversion can move
    // the calendar day, so mixing in fields of the original would give a wrong date.
    const QDateTime local = value.timeSpec() == Qt::LocalTime ? value : value.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    QString result;
    result.reserve(32);
    for (const Segment& segment : m_segments) {
        switch (segment.token) {
        case Token::Literal:
            result.append(segment.literal);
            break;
        case Token::WeekdayShort:
            // QDate counts weekdays from Monday as 1 to Sunday as 7, the same numbering that
            // dayName expects.
            result.append(m_qtLocale.dayName(date.dayOfWeek(), QLocale::ShortFormat));
            break;
        case Token::WeekdayLong:
            result.append(m_qtLocale.dayName(date.dayOfWeek(), QLocale::LongFormat));
            break;
        case Token::Year:
            result.append(QString::number(date.year()));
            break;
        case Token::Year2:
            result.append(twoDigits(date.year() % 100));
            break;
        case Token::Month:
            result.append(QString::number(date.month()));
            break;
        case Token::Month2:
            result.append(twoDigits(date.month()));
            break;
        case Token::MonthShort:
            result.append(m_qtLocale.monthName(date.month(), QLocale::ShortFormat));
            break;
        case Token::MonthLong:
            result.append(m_qtLocale.monthName(date.month(), QLocale::LongFormat));
            break;
        case Token::Day:
            result.append(QString::number(date.day()));
            break;
        case Token::Day2:
            result.append(twoDigits(date.day()));
            break;
        case Token::Hour12:
        case Token::Hour12Padded: {
            // Hours 0 and 12 both show as 12, while 13 becomes 1; the day period tells the halves
            // apart, with midnight counted as AM and noon as PM.
            const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
            result.append(segment.token == Token::Hour12 ? QString::number(hour) : twoDigits(hour));
            break;
        }
        case Token::Hour24:
            result.append(QString::number(time.hour()));
            break;
        case Token::Hour24Padded:
            result.append(twoDigits(time.hour()));
            break;
        case Token::Minute2:
            result.append(twoDigits(time.minute()));
            break;
        case Token::Second2:
            result.append(twoDigits(time.second()));
            break;
        case Token::DayPeriod:
            if (m_locale == Locale::En)
                result.append(time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
            else
                result.append(time.hour() < 12 ? QStringLiteral("ÖÖ") : QStringLiteral("ÖS"));
            break;
        }
    }
    return result;
}

// Decides by the stored type, not by what QVariant could convert. A bool, a null or any other type
// not listed gives an invalid date.
QDateTime dateFromValue(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime();
    case QMetaType::QDate:
        // startOfDay gives the first moment of the day in local time, which is later than 00:00
        // where a clock change skips midnight.
        return value.toDate().startOfDay();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        return QDateTime::fromMSecsSinceEpoch(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double ms = value.toDouble();
        // NaN and infinity have no integer value, and casting them would be undefined behaviour.
        if (!std::isfinite(ms))
            return {};
        return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms));
    }
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        // ISO text is tried first and RFC 2822 only when that fails. If both fail, the invalid
        // result is returned as it is. ISO text without an offset is read as local time.
        QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!parsed.isValid())
            parsed = QDateTime::fromString(text, Qt::RFC2822Date);
        return parsed;
    }
    default:
        return {};
    }
}

NumberOptions NumberOptions::fromMap(const QVariantMap& options) {
    NumberOptions result;
    result.percent = options.value(QStringLiteral("style")).toString() == u"percent";
    // Percentages show no fraction by default. This has to come before the explicit maximum is
    // read, so that the caller's value can still replace it.
    if (result.percent)
        result.maximumFractionDigits = 0;
    bool ok = false;
    const int minimum = options.value(QStringLiteral("minimumFractionDigits")).toInt(&ok);
    // Saved now because the next toInt call overwrites ok with the result for the maximum.
    const bool hasMinimum = ok;
    if (ok)
        result.minimumFractionDigits = qBound(0, minimum, 20);
    const int maximum = options.value(QStringLiteral("maximumFractionDigits")).toInt(&ok);
    if (ok)
        result.maximumFractionDigits = qBound(0, maximum, 20);
    // With a minimum of 5 and no maximum, the default 3 rises to 5. With a minimum of 4 and a
    // maximum of 2, both end at 2. Either way minimum <= maximum holds afterwards, which the
    // trimming and padding in formatNumber depend on.
    if (result.maximumFractionDigits < result.minimumFractionDigits) {
        // A larger minimum lifts the default maximum; an explicit smaller maximum wins.
        if (ok)
            result.minimumFractionDigits = result.maximumFractionDigits;
        else if (hasMinimum)
            result.maximumFractionDigits = result.minimumFractionDigits;
    }
    const QVariant grouping = options.value(QStringLiteral("useGrouping"));
    if (grouping.isValid() && !grouping.isNull())
        result.useGrouping = grouping.toBool();
    return result;
}

// Works on the decimal text of the magnitude: round, trim or pad the fraction, group the integer,
// then add sign and percent. With default options 1234.5678 is cut to "567", the following 8
// rounds it up to "568", and the result is "1,234.568" in English and "1.234,568" in Turkish.
QString formatNumber(double value, Locale locale, const NumberOptions& options) {
    if (std::isnan(value))
        return QStringLiteral("NaN");
    // signbit is also set for negative zero, which must show without a sign.
    const bool negative = std::signbit(value) && value != 0;
    double magnitude = std::fabs(value);
    if (options.percent)
        magnitude *= 100;

    QString digits;
    // Infinity has no digits to round or group, so it skips that work but still receives its sign
    // and percent mark.
    if (std::isinf(magnitude)) {
        digits = QStringLiteral("∞");
    } else {
        // Round the shortest decimal form half away from zero, as the Intl formatters do, so that
        // 1.005 with two fraction digits gives 1.01.
        QString plain = QString::number(magnitude, 'f', QLocale::FloatingPointShortest);
        qsizetype point = plain.indexOf(u'.');
        QString integer = point < 0 ? plain : plain.left(point);
        QString fraction = point < 0 ? QString() : plain.mid(point + 1);
        if (fraction.size() > options.maximumFractionDigits) {
            // The first dropped digit decides. The size check above guarantees that it exists,
            // also with a maximum of 0, where 2.5 becomes "3".
            const bool roundUp = fraction.at(options.maximumFractionDigits) >= u'5';
            fraction.truncate(options.maximumFractionDigits);
            if (roundUp) {
                // Joining both parts lets a carry cross the decimal point. For 9.996 with two
                // digits, "9" and "99" become "999", the nines turn to zeros and a 1 is put in
                // front: "1000".
                QString all = integer + fraction;
                qsizetype i = all.size() - 1;
                while (i >= 0 && all.at(i) == u'9') {
                    all[i] = u'0';
                    --i;
                }
                if (i < 0)
                    all.prepend(u'1');
                else
                    all[i] = QChar(all.at(i).unicode() + 1);
                // Splitting by the fraction's length, counted from the right, leaves an extra
                // leading digit in the integer: "1000" gives "10" and "00".
                integer = all.left(all.size() - fraction.size());
                fraction = all.right(fraction.size());
            }
        }
        // Zeros beyond the minimum are dropped, so the "10" and "00" above end as "10"; with a
        // minimum of 2 they stay "10.00", and 1.5 is filled up to "1.50".
        while (fraction.size() > options.minimumFractionDigits && fraction.endsWith(u'0'))
            fraction.chop(1);
        while (fraction.size() < options.minimumFractionDigits)
            fraction.append(u'0');

        const QChar group = locale == Locale::En ? u',' : u'.';
        const QChar decimal = locale == Locale::En ? u'.' : u',';
        if (options.useGrouping && integer.size() > 3) {
            QString grouped;
            grouped.reserve(integer.size() + integer.size() / 3);
            // lead is the length of the incomplete first group. For "12345" it is 2, so a
            // separator goes in before index 2: "12,345". For "123456" it is 0, and the i > 0 test
            // prevents a separator at the very start.
            const qsizetype lead = integer.size() % 3;
            for (qsizetype i = 0; i < integer.size(); ++i) {
                if (i > 0 && (i - lead) % 3 == 0)
                    grouped.append(group);
                grouped.append(integer.at(i));
            }
            integer = grouped;
        }
        digits = fraction.isEmpty() ? integer : integer + decimal + fraction;
    }

    // A small negative can round away: -0.0004 with default options leaves "0", which gets no
    // sign.
    if (negative && digits != u"0")
        digits.prepend(u'-');
    if (!options.percent)
        return digits;
    // The percent sign follows the number in English, "25%", and precedes it in Turkish, "%25".
    return locale == Locale::En ? digits + u'%' : u'%' + digits;
}

// nearbyint follows the current floating-point rounding mode; ties go to even in the default mode,
// so 0.5 gives 0, and both 1.5 and 2.5 give 2.
qint64 roundedAmount(double value) {
    // Halves go to the even neighbour: 30 seconds ago stays "just now" while 90 minutes ago
    // reads as 2 hours.
    return static_cast<qint64>(std::nearbyint(value));
}

// A negative amount lies in the past, a positive one in the future. Named days are tried first,
// then zero, then the counted form, which shows the magnitude and expresses direction in words.
QString relativeTimeText(Locale locale, RelativeUnit unit, qint64 amount) {
    const qint64 count = amount < 0 ? -amount : amount;
    const QString number = formatNumber(double(count), locale, NumberOptions());
    if (locale == Locale::En) {
        if (unit == RelativeUnit::Day) {
            if (amount == -1)
                return QStringLiteral("yesterday");
            if (amount == 1)
                return QStringLiteral("tomorrow");
            if (amount == 0)
                return QStringLiteral("today");
        }
        // Zero days has returned above, so just minute and hour remain to be told apart.
        if (amount == 0)
            return unit == RelativeUnit::Minute ? QStringLiteral("this minute") : QStringLiteral("this hour");
        QString word = unit == RelativeUnit::Minute ? QStringLiteral("minute")
                       : unit == RelativeUnit::Hour ? QStringLiteral("hour")
                                                    : QStringLiteral("day");
        // One takes the singular, "in 1 hour"; other counts add an s, "5 hours ago".
        if (count != 1)
            word.append(u's');
        return amount < 0 ? number + u' ' + word + QStringLiteral(" ago")
                          : QStringLiteral("in ") + number + u' ' + word;
    }

    // Turkish has words for two days either way as well, where English falls through to "2 days
    // ago" or "in 2 days".
    if (unit == RelativeUnit::Day) {
        switch (amount) {
        case -2:
            return QStringLiteral("evvelsi gün");
        case -1:
            return QStringLiteral("dün");
        case 0:
            return QStringLiteral("bugün");
        case 1:
            return QStringLiteral("yarın");
        case 2:
            return QStringLiteral("öbür gün");
        default:
            break;
        }
    }
    if (amount == 0)
        return unit == RelativeUnit::Minute ? QStringLiteral("bu dakika") : QStringLiteral("bu saat");
    // Turkish nouns stay singular after a number, so no plural step is needed: "5 dakika önce".
    const QString word = unit == RelativeUnit::Minute ? QStringLiteral("dakika")
                         : unit == RelativeUnit::Hour ? QStringLiteral("saat")
                                                      : QStringLiteral("gün");
    return number + u' ' + word + (amount < 0 ? QStringLiteral(" önce") : QStringLiteral(" sonra"));
}

// Letter case is left as it is. "é" becomes "e" in both locales, while "ç" becomes "c" in English
// and stays "ç" in Turkish.
QString foldAccents(const QString& text, Locale locale) {
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    // Pure ASCII text holds no accents, so both normalisation passes can be skipped.
    if (ascii)
        return text;

    // Form D splits an accented letter into its base and separate marks, which lets the loop drop
    // a mark without a table of accented letters.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    QChar base;
    for (QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing) {
            // Remembers the letter that following marks belong to; several marks in a row are all
            // tested against this same base.
            base = c;
            folded.append(c);
            continue;
        }
        if (locale == Locale::Tr) {
            const char16_t b = base.unicode();
            const char16_t mark = c.unicode();
            // Both letter and mark must match: the diaeresis is kept on "ö" and "ü" but dropped
            // from "ä". Dotless ı needs no entry, as it does not decompose and passes through as a
            // base letter.
            const bool turkishLetter =
                (mark == 0x0327 && (b == u'c' || b == u'C' || b == u's' || b == u'S')) ||
                (mark == 0x0306 && (b == u'g' || b == u'G')) ||
                (mark == 0x0308 && (b == u'o' || b == u'O' || b == u'u' || b == u'U')) ||
                (mark == 0x0307 && b == u'I');
            if (turkishLetter)
                folded.append(c);
        }
    }
    // Recomposes the marks that were kept, so a Turkish "ş" is a single character again.
    return folded.normalized(QString::NormalizationForm_C);
}

} // namespace zephrin::i18n
