// Dates, times, numbers, relative times, collation and lower-casing per locale.
#include "i18n/i18n.h"

#include <QTest>
#include <algorithm>

using zephrin::I18n;
using zephrin::Locale;

// Lets Qt Test store a Locale as a column value and hand it back through QFETCH.
Q_DECLARE_METATYPE(zephrin::Locale)

namespace {

// Tuesday, 5 March 2024, 14:07:09 local time.
QDateTime sample() {
    // Without a time zone argument the value is local time, so the expected hours hold on a
    // machine in any zone.
    return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
}

// Builds the option map from name and value pairs; a repeated name keeps the last value. In the
// test functions the fetched variable named options hides this helper.
QVariantMap options(std::initializer_list<std::pair<QString, QVariant>> entries) {
    QVariantMap map;
    for (const auto& [key, value] : entries)
        map.insert(key, value);
    return map;
}

} // namespace

// Most tests pass the locale explicitly and share m_i18n. Those that change the preference or the
// clock create their own I18n, so the shared one keeps its state.
class FormatTest : public QObject {
    Q_OBJECT

private:
    // One instance for all rows, so that cached formatters are reused across locales and options.
    I18n m_i18n{[] { return QStringLiteral("tr-TR"); }};

private slots:
    // The first rows vary the options for one date; the later ones keep the default options and
    // vary the type of the value.
    void formatDate_data() {
        QTest::addColumn<Locale>("locale");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariantMap>("options");
        QTest::addColumn<QString>("expected");
        const QVariant t = sample();
        // With no options the day has two digits and the month is written out. Both languages use
        // the same fields and differ in order and punctuation.
        QTest::newRow("en default") << Locale::En << t << QVariantMap{} << "March 05, 2024";
        QTest::newRow("tr default") << Locale::Tr << t << QVariantMap{} << "05 Mart 2024";
        // "numeric" drops the leading zero of the day: 05 becomes 5.
        const QVariantMap numericDay = options({{"day", "numeric"}, {"month", "long"}, {"year", "numeric"}});
        QTest::newRow("en numeric day") << Locale::En << t << numericDay << "March 5, 2024";
        QTest::newRow("tr numeric day") << Locale::Tr << t << numericDay << "5 Mart 2024";
        const QVariantMap shortNoYear = options({{"day", "2-digit"}, {"month", "short"}});
        QTest::newRow("en short month") << Locale::En << t << shortNoYear << "Mar 05";
        QTest::newRow("tr short month") << Locale::Tr << t << shortNoYear << "05 Mar";
        // A second month whose Turkish abbreviation contains a letter outside ASCII.
        const QVariant august = QDateTime(QDate(2023, 8, 30), QTime(9, 0));
        QTest::newRow("tr short August") << Locale::Tr << august << shortNoYear << "30 Ağu";
        const QVariantMap numeric = options({{"day", "numeric"}, {"month", "numeric"}, {"year", "numeric"}});
        QTest::newRow("en all numeric") << Locale::En << t << numeric << "3/5/2024";
        // Turkish pads day and month to two digits in an all-numeric date although "numeric" was
        // asked for; English gives 3/5/2024 for the same options.
        QTest::newRow("tr all numeric pads") << Locale::Tr << t << numeric << "05.03.2024";
        // The weekday leads in English and comes last in Turkish, so the fields cannot be joined
        // in one fixed order.
        const QVariantMap weekday =
            options({{"weekday", "long"}, {"day", "numeric"}, {"month", "long"}, {"year", "numeric"}});
        QTest::newRow("en weekday") << Locale::En << t << weekday << "Tuesday, March 5, 2024";
        QTest::newRow("tr weekday") << Locale::Tr << t << weekday << "5 Mart 2024 Salı";
        const QVariantMap monthYear = options({{"month", "long"}, {"year", "numeric"}});
        QTest::newRow("en month and year") << Locale::En << t << monthYear << "March 2024";
        QTest::newRow("tr month and year") << Locale::Tr << t << monthYear << "Mart 2024";
        const QVariantMap twoDigitYear =
            options({{"day", "2-digit"}, {"month", "2-digit"}, {"year", "2-digit"}});
        QTest::newRow("en two-digit year") << Locale::En << t << twoDigitYear << "03/05/24";
        // A map that names no date field is not the same as an empty map: it gives the all-numeric
        // form 3/5/2024 rather than the default "March 05, 2024".
        QTest::newRow("en no field names") << Locale::En << t << options({{"hour12", false}}) << "3/5/2024";

        // From here on the value arrives in other forms: ISO text with and without milliseconds, a
        // plain date, a number and mail-style text. They must lead to the same output as a
        // QDateTime.
        QTest::newRow("ISO text") << Locale::En << QVariant("2024-03-05T14:07:09") << QVariantMap{}
                                  << "March 05, 2024";
        QTest::newRow("ISO text with milliseconds")
            << Locale::Tr << QVariant("2024-03-05T14:07:09.250") << QVariantMap{} << "05 Mart 2024";
        QTest::newRow("date only") << Locale::En << QVariant(QDate(2024, 12, 31)) << QVariantMap{}
                                   << "December 31, 2024";
        QTest::newRow("milliseconds since epoch")
            << Locale::En << QVariant(sample().toMSecsSinceEpoch()) << QVariantMap{} << "March 05, 2024";
        // JavaScript numbers are doubles. Milliseconds since the epoch are around 1.7e12 for this
        // date, far below 2^53, so the conversion loses nothing.
        QTest::newRow("milliseconds as a JS number")
            << Locale::Tr << QVariant(double(sample().toMSecsSinceEpoch())) << QVariantMap{}
            << "05 Mart 2024";
        QTest::newRow("RFC 2822 text") << Locale::En << QVariant(sample().toString(Qt::RFC2822Date))
                                       << QVariantMap{} << "March 05, 2024";
        // Text that cannot be parsed comes back as it was, so the caller still has something to
        // show.
        QTest::newRow("invalid text unchanged") << Locale::En << QVariant("soon") << QVariantMap{} << "soon";
        QTest::newRow("empty text unchanged") << Locale::Tr << QVariant("") << QVariantMap{} << "";
        // An invalid QDateTime has no original text to return, so the result is empty.
        QTest::newRow("invalid date time") << Locale::En << QVariant(QDateTime()) << QVariantMap{} << "";
    }

    // The locale is passed explicitly, so the result does not depend on the Turkish system locale
    // given to m_i18n.
    void formatDate() {
        QFETCH(Locale, locale);
        QFETCH(QVariant, value);
        QFETCH(QVariantMap, options);
        QFETCH(QString, expected);
        QCOMPARE(m_i18n.formatDate(value, options, locale), expected);
    }

    void utcTextIsShownInLocalTime() {
        // Half past eleven at night lets the day change as well as the hour. In a zone three hours
        // ahead of UTC both sides should read 6 March, 02:30.
        const QString utc = QStringLiteral("2024-03-05T23:30:00Z");
        const QDateTime local = QDateTime::fromString(utc, Qt::ISODate).toLocalTime();
        const QVariantMap full =
            options({{"day", "numeric"}, {"month", "short"}, {"hour", "2-digit"}, {"minute", "2-digit"}});
        // The expected text comes from the same formatter, fed with the time already converted to
        // local. That makes the test hold in any zone, though in UTC itself both inputs show the
        // same clock time.
        for (const Locale locale : {Locale::En, Locale::Tr})
            QCOMPARE(m_i18n.formatDateTime(utc, full, locale), m_i18n.formatDateTime(local, full, locale));
    }

    void formatTime_data() {
        QTest::addColumn<Locale>("locale");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariantMap>("options");
        QTest::addColumn<QString>("expected");
        const QVariant t = sample();
        const QVariant morning = QDateTime(QDate(2024, 3, 5), QTime(9, 5));
        // Midnight and noon are the edge cases of the 12-hour clock: hour 0 is written as 12 AM,
        // and hour 12 stays 12 with PM.
        const QVariant midnight = QDateTime(QDate(2024, 3, 5), QTime(0, 0));
        const QVariant noon = QDateTime(QDate(2024, 3, 5), QTime(12, 30));
        // 14:07 is 14 - 12 = 2 in the afternoon, padded to "02" because the default hour has two
        // digits.
        QTest::newRow("en default") << Locale::En << t << QVariantMap{} << "02:07 PM";
        QTest::newRow("tr default") << Locale::Tr << t << QVariantMap{} << "14:07";
        QTest::newRow("en morning") << Locale::En << morning << QVariantMap{} << "09:05 AM";
        QTest::newRow("tr morning") << Locale::Tr << morning << QVariantMap{} << "09:05";
        QTest::newRow("en midnight") << Locale::En << midnight << QVariantMap{} << "12:00 AM";
        QTest::newRow("en noon") << Locale::En << noon << QVariantMap{} << "12:30 PM";
        // "numeric" removes the padding in English, 2:07, but Turkish keeps it, 09:05. The Turkish
        // row uses the morning time because 14 would look the same either way.
        const QVariantMap numericHour = options({{"hour", "numeric"}, {"minute", "2-digit"}});
        QTest::newRow("en numeric hour") << Locale::En << t << numericHour << "2:07 PM";
        QTest::newRow("tr numeric hour") << Locale::Tr << morning << numericHour << "09:05";
        // hour12 overrides the clock that is usual for the locale, in both directions: English
        // gets 14:07 here, and the Turkish row below gets a 12-hour time.
        const QVariantMap twentyFour =
            options({{"hour", "2-digit"}, {"minute", "2-digit"}, {"hour12", false}});
        QTest::newRow("en 24-hour") << Locale::En << t << twentyFour << "14:07";
        const QVariantMap twelve = options({{"hour", "numeric"}, {"minute", "2-digit"}, {"hour12", true}});
        // Turkish puts the day period before the time, and the hour is not padded here, unlike in
        // the Turkish 24-hour rows.
        QTest::newRow("tr 12-hour") << Locale::Tr << t << twelve << "ÖS 2:07";
        const QVariantMap seconds =
            options({{"hour", "2-digit"}, {"minute", "2-digit"}, {"second", "2-digit"}});
        QTest::newRow("en seconds") << Locale::En << t << seconds << "02:07:09 PM";
        QTest::newRow("tr seconds") << Locale::Tr << t << seconds << "14:07:09";
        // A style name stands for a whole set of fields; medium includes the seconds.
        QTest::newRow("tr medium style")
            << Locale::Tr << t << options({{"timeStyle", "medium"}}) << "14:07:09";
    }

    void formatTime() {
        QFETCH(Locale, locale);
        QFETCH(QVariant, value);
        QFETCH(QVariantMap, options);
        QFETCH(QString, expected);
        QCOMPARE(m_i18n.formatTime(value, options, locale), expected);
    }

    // There is no value column, since all rows format sample(). What varies is the locale and the
    // way date and time are joined.
    void formatDateTime_data() {
        QTest::addColumn<Locale>("locale");
        QTest::addColumn<QVariantMap>("options");
        QTest::addColumn<QString>("expected");
        // These defaults differ from formatDate's: the month is short and the day has no leading
        // zero, "Mar 5" against "March 05".
        QTest::newRow("en default") << Locale::En << QVariantMap{} << "Mar 5, 2024, 2:07 PM";
        QTest::newRow("tr default") << Locale::Tr << QVariantMap{} << "5 Mar 2024 14:07";
        // Naming fields replaces the defaults instead of adding to them, so the year disappears.
        const QVariantMap row =
            options({{"day", "numeric"}, {"month", "short"}, {"hour", "2-digit"}, {"minute", "2-digit"}});
        QTest::newRow("en message row") << Locale::En << row << "Mar 5, 02:07 PM";
        QTest::newRow("tr message row") << Locale::Tr << row << "5 Mar 14:07";
        // The long style joins date and time with "at" in English, where the default uses a comma.
        // Turkish has a plain space in both cases.
        const QVariantMap longStyle = options({{"dateStyle", "long"}, {"timeStyle", "short"}});
        QTest::newRow("en long style") << Locale::En << longStyle << "March 5, 2024 at 2:07 PM";
        QTest::newRow("tr long style") << Locale::Tr << longStyle << "5 Mart 2024 14:07";
        // The short style shortens the year to 24 in English, while Turkish keeps 2024.
        const QVariantMap shortStyle = options({{"dateStyle", "short"}, {"timeStyle", "short"}});
        QTest::newRow("en short style") << Locale::En << shortStyle << "3/5/24, 2:07 PM";
        QTest::newRow("tr short style") << Locale::Tr << shortStyle << "05.03.2024 14:07";
        // With dateStyle alone no time is shown, even though the method's default output has one.
        const QVariantMap fullDate = options({{"dateStyle", "full"}});
        QTest::newRow("en full date") << Locale::En << fullDate << "Tuesday, March 5, 2024";
        QTest::newRow("tr full date") << Locale::Tr << fullDate << "5 Mart 2024 Salı";
    }

    void formatDateTime() {
        QFETCH(Locale, locale);
        QFETCH(QVariantMap, options);
        QFETCH(QString, expected);
        QCOMPARE(m_i18n.formatDateTime(sample(), options, locale), expected);
    }

    void formattingFollowsTheCurrentLocale() {
        // Uses its own instance because it changes the preference. The function passed in reports
        // the system locale, which decides the language until a preference is set.
        I18n i18n([] { return QStringLiteral("en-US"); });
        QCOMPARE(i18n.formatDate(sample()), QStringLiteral("March 05, 2024"));
        QCOMPARE(i18n.formatNumber(1234.5), QStringLiteral("1,234.5"));
        // An explicit preference wins over the en-US system locale. The calls after it are the
        // same as before, so nothing cached for English may leak into them.
        i18n.setLocalePreference(QStringLiteral("tr"));
        QCOMPARE(i18n.formatDate(sample()), QStringLiteral("05 Mart 2024"));
        QCOMPARE(i18n.formatTime(sample()), QStringLiteral("14:07"));
        QCOMPARE(i18n.formatDateTime(sample()), QStringLiteral("5 Mar 2024 14:07"));
        // The two separators swap roles: a comma groups and a point starts the fraction in
        // English, and the reverse holds in Turkish.
        QCOMPARE(i18n.formatNumber(1234.5), QStringLiteral("1.234,5"));
    }

    // Each row gives one number with its text in both languages, so a rounding rule is checked
    // once for each set of separators.
    void formatNumber_data() {
        QTest::addColumn<double>("number");
        QTest::addColumn<QVariantMap>("options");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("turkish");
        QTest::newRow("grouping and fraction") << 1234567.891 << QVariantMap{} << "1,234,567.891"
                                               << "1.234.567,891";
        QTest::newRow("small") << 12.0 << QVariantMap{} << "12"
                               << "12";
        QTest::newRow("thousand") << 1000.0 << QVariantMap{} << "1,000"
                                  << "1.000";
        QTest::newRow("zero") << 0.0 << QVariantMap{} << "0"
                              << "0";
        // A double can hold a zero with a sign; the minus must not be shown.
        QTest::newRow("negative zero") << -0.0 << QVariantMap{} << "0"
                                       << "0";
        QTest::newRow("negative") << -1234.5 << QVariantMap{} << "-1,234.5"
                                  << "-1.234,5";
        // The default limit is three fraction digits, so 3.14159 becomes 3.142.
        QTest::newRow("three fraction digits by default") << 3.14159 << QVariantMap{} << "3.142"
                                                          << "3,142";
        // The sum is stored as 0.30000000000000004. Rounded to three digits that is 0.300, and the
        // trailing zeros are dropped.
        QTest::newRow("binary noise") << 0.1 + 0.2 << QVariantMap{} << "0.3"
                                      << "0,3";
        // The nearest double to 1.005 lies slightly below it, so rounding the binary value would
        // give 1.00. The expected 1.01 requires rounding the decimal digits as they are written.
        QTest::newRow("half rounds up") << 1.005 << options({{"maximumFractionDigits", 2}}) << "1.01"
                                        << "1,01";
        // Rounding to three digits carries through to 1000, which needs a group separator that 999
        // did not. Grouping therefore has to follow rounding.
        QTest::newRow("carry into integer") << 999.9995 << QVariantMap{} << "1,000"
                                            << "1.000";
        QTest::newRow("minimum fraction") << 5.0 << options({{"minimumFractionDigits", 2}}) << "5.00"
                                          << "5,00";
        // A minimum of 5 is above the default maximum of 3. The maximum must give way, so 1.5 is
        // padded to 1.50000 and not cut at three digits.
        QTest::newRow("minimum above default maximum")
            << 1.5 << options({{"minimumFractionDigits", 5}}) << "1.50000"
            << "1,50000";
        // A tie goes up to 3. Rounding to the even neighbour, as the day counts in
        // formatRelativeTime do, would give 2.
        QTest::newRow("no fraction") << 2.5 << options({{"maximumFractionDigits", 0}}) << "3"
                                     << "3";
        QTest::newRow("without grouping") << 1234567.0 << options({{"useGrouping", false}}) << "1234567"
                                          << "1234567";
        // The value is a ratio: 0.456 is 45.6 percent, and with no fraction digits by default that
        // rounds to 46. Turkish writes the sign in front.
        QTest::newRow("percent") << 0.456 << options({{"style", "percent"}}) << "46%"
                                 << "%46";
        // The digit limit applies after multiplying by 100: 0.4567 is 45.67, then 45.7.
        QTest::newRow("percent with fraction")
            << 0.4567 << options({{"style", "percent"}, {"maximumFractionDigits", 1}}) << "45.7%"
            << "%45,7";
        QTest::newRow("not a number") << qQNaN() << QVariantMap{} << "NaN"
                                      << "NaN";
        // Infinity keeps its sign and takes neither grouping nor fraction digits.
        QTest::newRow("infinity") << -qInf() << QVariantMap{} << "-∞"
                                  << "-∞";
    }

    void formatNumber() {
        QFETCH(double, number);
        QFETCH(QVariantMap, options);
        QFETCH(QString, english);
        QFETCH(QString, turkish);
        // Both languages are formatted one after the other on the shared instance, so an entry
        // cached for one locale but used for the other would show up here.
        QCOMPARE(m_i18n.formatNumber(number, options, Locale::En), english);
        QCOMPARE(m_i18n.formatNumber(number, options, Locale::Tr), turkish);
    }

    // Offsets are in seconds from the fixed time in the test function, negative for the past. The
    // rows sit close to the points where the wording moves from minutes to hours, days and finally
    // a date.
    void formatRelativeTime_data() {
        QTest::addColumn<qint64>("offsetSeconds");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("turkish");
        // Half a minute rounds to 0, which reads as "Just now". One second more, 31 / 60 = 0.52,
        // rounds to 1 minute.
        QTest::newRow("30 seconds ago") << qint64(-30) << "Just now"
                                        << "Az önce";
        QTest::newRow("29 seconds ahead") << qint64(29) << "Just now"
                                          << "Az önce";
        QTest::newRow("31 seconds ago") << qint64(-31) << "1 minute ago"
                                        << "1 dakika önce";
        QTest::newRow("89 seconds ago") << qint64(-89) << "1 minute ago"
                                        << "1 dakika önce";
        QTest::newRow("5 minutes ago") << qint64(-5 * 60) << "5 minutes ago"
                                       << "5 dakika önce";
        QTest::newRow("in 5 minutes") << qint64(5 * 60) << "in 5 minutes"
                                      << "5 dakika sonra";
        QTest::newRow("59 minutes ago") << qint64(-59 * 60) << "59 minutes ago"
                                        << "59 dakika önce";
        // 3576 seconds are 59.6 minutes, which round to 60. That must turn into an hour and not
        // read "60 minutes ago".
        QTest::newRow("59.6 minutes rounds to an hour") << qint64(-3576) << "1 hour ago"
                                                        << "1 saat önce";
        // 1.5 hours round to 2, in the past as well as in the future.
        QTest::newRow("90 minutes ago") << qint64(-90 * 60) << "2 hours ago"
                                        << "2 saat önce";
        QTest::newRow("in 90 minutes") << qint64(90 * 60) << "in 2 hours"
                                       << "2 saat sonra";
        QTest::newRow("23 hours ago") << qint64(-23 * 3600) << "23 hours ago"
                                      << "23 saat önce";
        // A distance of one day has its own word in both languages, while 23 hours still count as
        // hours.
        QTest::newRow("one day ago") << qint64(-24 * 3600) << "yesterday"
                                     << "dün";
        QTest::newRow("in one day") << qint64(24 * 3600) << "tomorrow"
                                    << "yarın";
        // Turkish also has a word for two days ago, where English goes back to a number.
        QTest::newRow("two days ago") << qint64(-48 * 3600) << "2 days ago"
                                      << "evvelsi gün";
        // 60 hours are 2.5 days. The tie goes to the even number 2, just as 1.5 hours went to 2
        // above.
        QTest::newRow("60 hours ago, half a day rounds to even") << qint64(-60 * 3600) << "2 days ago"
                                                                 << "evvelsi gün";
        QTest::newRow("in three days") << qint64(72 * 3600) << "in 3 days"
                                       << "3 gün sonra";
        QTest::newRow("six days ago") << qint64(-6 * 86400) << "6 days ago"
                                      << "6 gün önce";
        // 6 days and 14 hours are 6.58 days, which round to 7, and from there a date is shown.
        // Counting back from 15 March, 12:00 gives 8 March, 22:00.
        QTest::newRow("6.6 days ago is a date") << qint64(-(6 * 86400 + 14 * 3600)) << "Mar 08"
                                                << "08 Mar";
        QTest::newRow("ten days ago is a date") << qint64(-10 * 86400) << "Mar 05"
                                                << "05 Mar";
        // The span from March 2023 to March 2024 includes 29 February, so 366 days back is again
        // 15 March. The year is left out even though it differs.
        QTest::newRow("a year ago has no year") << qint64(-366 * 86400) << "Mar 15"
                                                << "15 Mar";
    }

    void formatRelativeTime() {
        QFETCH(qint64, offsetSeconds);
        QFETCH(QString, english);
        QFETCH(QString, turkish);
        // A fixed clock makes the rows repeatable. Starting at noon also leaves room for a
        // daylight saving shift of an hour without moving the date rows to another day.
        const QDateTime now(QDate(2024, 3, 15), QTime(12, 0));
        I18n i18n([] { return QStringLiteral("tr-TR"); });
        i18n.setClock([now] { return now; });
        const QDateTime value = now.addSecs(offsetSeconds);
        QCOMPARE(i18n.formatRelativeTime(value, Locale::En), english);
        QCOMPARE(i18n.formatRelativeTime(value, Locale::Tr), turkish);
        // Without a locale argument the current one applies, which is Turkish because of the
        // system locale given above.
        QCOMPARE(i18n.formatRelativeTime(value), turkish);
        // The same moment written as UTC text must give the same distance, so the text has to be
        // read with its zone.
        QCOMPARE(i18n.formatRelativeTime(value.toUTC().toString(Qt::ISODate), Locale::En), english);
    }

    // Unlike formatDate, which returns unreadable text unchanged, a relative time falls back to
    // "Just now". The shared instance's real clock does no harm here, as there is no date to
    // measure from.
    void relativeTimeOfNoDateIsJustNow() {
        QCOMPARE(m_i18n.formatRelativeTime(QStringLiteral("garbage"), Locale::En),
                 QStringLiteral("Just now"));
        QCOMPARE(m_i18n.formatRelativeTime(QVariant(), Locale::Tr), QStringLiteral("Az önce"));
    }

    void compareText_data() {
        QTest::addColumn<Locale>("locale");
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QVariantMap>("options");
        QTest::addColumn<int>("expected");
        // Neighbouring letters of the Turkish alphabet where one has a mark or a missing dot.
        // Sorting by character code would put ç, ğ, ı, ö, ş and ü after z.
        const QList<std::pair<const char*, const char*>> turkishSteps = {
            {"c", "ç"}, {"ç", "d"}, {"g", "ğ"}, {"ğ", "h"}, {"h", "ı"}, {"ı", "i"}, {"i", "j"},
            {"o", "ö"}, {"ö", "p"}, {"s", "ş"}, {"ş", "t"}, {"u", "ü"}, {"ü", "v"}};
        for (const auto& [a, b] : turkishSteps) {
            // addRow builds the row name from a format string, so each pair can be told apart in
            // the output.
            QTest::addRow("tr %s before %s", a, b)
                << Locale::Tr << QString::fromUtf8(a) << QString::fromUtf8(b) << QVariantMap{} << -1;
        }
        // Ç is a letter of its own after C, so the first letter decides and the following "i" and
        // "e" do not matter.
        QTest::newRow("tr upper-case letters too") << Locale::Tr << "Çiçek"
                                                   << "Ceylan" << QVariantMap{} << 1;
        QTest::newRow("tr ignores case") << Locale::Tr << "Ebru"
                                         << "ebru" << QVariantMap{} << 0;
        QTest::newRow("tr dotted capital") << Locale::Tr << "İstanbul"
                                           << "istanbul" << QVariantMap{} << 0;
        QTest::newRow("tr dotless capital") << Locale::Tr << "IŞIK"
                                            << "ışık" << QVariantMap{} << 0;
        // The circumflex does not make a separate letter in Turkish, so it is ignored like an
        // accent in English.
        QTest::newRow("tr ignores foreign accents") << Locale::Tr << "kâr"
                                                    << "kar" << QVariantMap{} << 0;
        QTest::newRow("en ignores accents") << Locale::En << "résumé"
                                            << "Resume" << QVariantMap{} << 0;
        // In English Ç equals C, so the second letter decides and "a" comes before "e". The next
        // row has the same words in Turkish, and the order turns around.
        QTest::newRow("en c-cedilla is c") << Locale::En << "Çağrı"
                                           << "Cem" << QVariantMap{} << -1;
        QTest::newRow("tr c-cedilla after c") << Locale::Tr << "Çağrı"
                                              << "Cem" << QVariantMap{} << 1;
        // Runs of digits compare as numbers, so 2 comes before 10.
        QTest::newRow("numeric digit runs") << Locale::En << "item 2"
                                            << "item 10" << QVariantMap{} << -1;
        QTest::newRow("tr numeric digit runs") << Locale::Tr << "kanal10"
                                               << "kanal9" << QVariantMap{} << 1;
        // With numeric off, the digits compare as characters and "2" comes after the "1" of "10".
        QTest::newRow("non-numeric option") << Locale::En << "item 2"
                                            << "item 10" << options({{"numeric", false}}) << 1;
        // A stricter sensitivity makes the accent count, so words that are equal by default now
        // differ, with the plain letter first.
        QTest::newRow("accent sensitivity") << Locale::En << "résumé"
                                            << "resume" << options({{"sensitivity", "accent"}}) << 1;
        // When case counts, the lower-case letter sorts before the capital.
        QTest::newRow("case sensitivity") << Locale::En << "a"
                                          << "A" << options({{"sensitivity", "case"}}) << -1;
        QTest::newRow("equal") << Locale::En << "same"
                               << "same" << QVariantMap{} << 0;
    }

    void compareText() {
        QFETCH(Locale, locale);
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QVariantMap, options);
        QFETCH(int, expected);
        QCOMPARE(m_i18n.compareText(a, b, options, locale), expected);
        // Swapping the arguments must flip the sign and leave 0 as it is. Results are compared
        // with exactly -1, 0 or 1, so a method returning some other negative number would fail.
        QCOMPARE(m_i18n.compareText(b, a, options, locale), -expected);
    }

    void turkishNamesSort() {
        // The list mixes pairs such as Cem and Çetin, Oya and Özge, and the dotted and dotless
        // forms of I, in no sorted order.
        QStringList names = {QStringLiteral("Ümit"),  QStringLiteral("Şule"),  QStringLiteral("Uğur"),
                             QStringLiteral("Özge"),  QStringLiteral("ılgın"), QStringLiteral("Işık"),
                             QStringLiteral("İlker"), QStringLiteral("Çetin"), QStringLiteral("Cem"),
                             QStringLiteral("Gül"),   QStringLiteral("Oya"),   QStringLiteral("Selin"),
                             QStringLiteral("Deniz"), QStringLiteral("Ğ")};
        // std::sort needs a strict ordering, hence the test for less than 0. No two of these names
        // compare equal, so the result is unique although the sort is not stable.
        std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
            return m_i18n.compareText(a, b, {}, Locale::Tr) < 0;
        });
        // "ılgın" comes before "Işık" because both start with the dotless letter and l precedes ş;
        // "İlker" follows since the dotted letter comes later.
        const QStringList expected = {
            QStringLiteral("Cem"),  QStringLiteral("Çetin"), QStringLiteral("Deniz"), QStringLiteral("Gül"),
            QStringLiteral("Ğ"),    QStringLiteral("ılgın"), QStringLiteral("Işık"),  QStringLiteral("İlker"),
            QStringLiteral("Oya"),  QStringLiteral("Özge"),  QStringLiteral("Selin"), QStringLiteral("Şule"),
            QStringLiteral("Uğur"), QStringLiteral("Ümit")};
        QCOMPARE(names, expected);
    }

    void lowerCaseText_data() {
        QTest::addColumn<Locale>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Both capitals in one string must go to different letters. The general Unicode mapping
        // would turn İ into i plus a combining dot, which would not equal the expected text.
        QTest::newRow("tr dotted and dotless") << Locale::Tr << "İSTANBUL IŞIK"
                                               << "istanbul ışık";
        QTest::newRow("tr capital I is dotless") << Locale::Tr << "I"
                                                 << "ı";
        QTest::newRow("en capital I") << Locale::En << "ISTANBUL"
                                      << "istanbul";
        QTest::newRow("tr plain") << Locale::Tr << "Sohbet"
                                  << "sohbet";
    }

    void lowerCaseText() {
        QFETCH(Locale, locale);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(m_i18n.lowerCaseText(text, locale), expected);
    }

    void upperCaseText_data() {
        QTest::addColumn<Locale>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The dotted i must keep its dot as a capital; the general mapping would give a plain I.
        QTest::newRow("tr dotted i") << Locale::Tr << "Çevrim içi"
                                     << "ÇEVRİM İÇİ";
        QTest::newRow("tr dotless ı") << Locale::Tr << "ışık"
                                      << "IŞIK";
        QTest::newRow("tr mixed") << Locale::Tr << "istanbul ılgın"
                                  << "İSTANBUL ILGIN";
        QTest::newRow("en i") << Locale::En << "online"
                              << "ONLINE";
        QTest::newRow("en leaves dotless ı as I") << Locale::En << "ı"
                                                  << "I";
    }

    void upperCaseText() {
        QFETCH(Locale, locale);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(m_i18n.upperCaseText(text, locale), expected);
    }
};

// Formatting and collation need no window, so a core application is enough and the test can run
// without a display.
QTEST_GUILESS_MAIN(FormatTest)
#include "tst_i18n_format.moc"
