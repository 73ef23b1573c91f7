/*
 * Turns a name chosen by someone else into one that a save dialog can suggest. Characters are
 * dropped or replaced first, then both ends are trimmed, and what remains is checked for emptiness
 * and for a device name. Each step works on the result of the one before, so their order matters.
 */
#include "transfers/file_name.h"

#include <QStringList>

namespace zephrin {

using namespace Qt::StringLiterals;

namespace {

bool isControl(QChar c) {
    const char16_t u = c.unicode();
    return u <= 0x1F || (u >= 0x7F && u <= 0x9F);
}

bool isForbiddenOnWindows(QChar c) {
    return QStringView(u"<>:\"/\\|?*").contains(c);
}

// Compared without regard to ASCII letter case only: no Unicode folding may turn another letter
// into one of these.
bool isReservedDeviceName(QStringView stem) {
    static const QStringList reserved{
        u"CON"_s,  u"PRN"_s,  u"AUX"_s,  u"NUL"_s,  u"COM1"_s, u"COM2"_s, u"COM3"_s, u"COM4"_s,
        u"COM5"_s, u"COM6"_s, u"COM7"_s, u"COM8"_s, u"COM9"_s, u"LPT1"_s, u"LPT2"_s, u"LPT3"_s,
        u"LPT4"_s, u"LPT5"_s, u"LPT6"_s, u"LPT7"_s, u"LPT8"_s, u"LPT9"_s,
    };
    QString upper;
    for (QChar c : stem) {
        if (c.unicode() > 0x7F)
            return false;
        upper.append(c.toUpper());
    }
    return reserved.contains(upper);
}

} // namespace

QString sanitizeFileName(const QString& name) {
    QString cleaned;
    for (QChar c : name.trimmed()) {
        if (isControl(c))
            continue;
        cleaned.append(isForbiddenOnWindows(c) ? u'_' : c);
    }

    // Runs after the replacement: "../a.txt" has become ".._a.txt" by now and leaves here as
    // "_a.txt". A name of dots alone ends up empty and gets the fallback.
    qsizetype begin = 0;
    while (begin < cleaned.size() &&
           (cleaned[begin].isSpace() || cleaned[begin] == u'.' || cleaned[begin] == u'-'))
        ++begin;
    qsizetype end = cleaned.size();
    while (end > begin && (cleaned[end - 1].isSpace() || cleaned[end - 1] == u'.'))
        --end;
    QString result = cleaned.mid(begin, end - begin);
    if (result.isEmpty())
        return QStringLiteral("zephrin-ek");

    // "con.txt" has the stem "con" and becomes "_con.txt". The stem is a view into the result, so
    // it must not be read after the prepend.
    const qsizetype lastDot = result.lastIndexOf(u'.');
    const QStringView stem = lastDot < 0 ? QStringView(result) : QStringView(result).left(lastDot);
    if (isReservedDeviceName(stem))
        result.prepend(u'_');
    return result;
}

} // namespace zephrin
