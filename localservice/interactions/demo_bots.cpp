/*
 * Produces the text a demo bot replies with, without posting it. demoBotAnswer looks up the bot
 * and command in a fixed table and calls the matching function, which reads its options from the
 * CommandCall as raw strings. Each of these functions checks its own values, and a bad one comes
 * back as a validation error naming the option. Dice come from the RandomSource passed in and the
 * time from call.nowMs, so the caller controls both.
 */
#include "interactions/demo_bots.h"

#include "core/random_source.h"
#include "interactions/command_input.h"

#include <QDateTime>
#include <QRegularExpression>
#include <functional>

namespace {

// A whole number in [low, high] written as plain digits; nullopt otherwise.
std::optional<int> wholeNumber(const QString& text, int low, int high) {
    // At most nine digits, so the largest value, 999999999, fits an int and toInt cannot overflow.
    // Signs, spaces and empty text do not match.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const int value = text.toInt();
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

// Without a sides option the die has 6 sides. "1" is refused because the range starts at 2, and
// "1000" is the largest accepted.
Outcome<QString> diceRoll(const CommandCall& call, RandomSource& random) {
    constexpr int kMaxSides = 1000;
    const QString given = call.options.value(QStringLiteral("sides"), QStringLiteral("6"));
    const std::optional<int> sides = wholeNumber(given, 2, kMaxSides);
    if (!sides)
        return errors::commandValidationFailed(
            QStringLiteral("sides must be a whole number from 2 to %1.").arg(kMaxSides),
            QStringLiteral("sides"));
    return QStringLiteral("🎲 %1 rolled %2 (1–%3)")
        .arg(call.invokerName)
        .arg(random.between(1, *sides))
        .arg(*sides);
}

Outcome<QString> gameRoll(const CommandCall& call, RandomSource& random) {
    constexpr int kMaxDice = 20;
    constexpr int kMaxSides = 1000;
    // The pattern limits only the digit counts; the real ranges are checked by wholeNumber. "2D6"
    // gives 2 dice of 6 sides, "25d6" matches but fails the limit of 20, and "d6" fails because
    // the count is mandatory.
    static const QRegularExpression notation(QStringLiteral("^([0-9]{1,2})d([0-9]{1,4})$"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QString given = call.options.value(QStringLiteral("dice"), QStringLiteral("1d20"));
    const QRegularExpressionMatch match = notation.match(given);
    const std::optional<int> count =
        match.hasMatch() ? wholeNumber(match.captured(1), 1, kMaxDice) : std::nullopt;
    const std::optional<int> sides =
        match.hasMatch() ? wholeNumber(match.captured(2), 2, kMaxSides) : std::nullopt;
    if (!count || !sides)
        return errors::commandValidationFailed(
            QStringLiteral("dice must read like 2d6: 1 to %1 dice of 2 to %2 sides.")
                .arg(kMaxDice)
                .arg(kMaxSides),
            QStringLiteral("dice"));
    QStringList faces;
    int total = 0;
    for (int i = 0; i < *count; ++i) {
        const int face = random.between(1, *sides);
        faces.append(QString::number(face));
        total += face;
    }
    // Rebuilt from the parsed numbers, so "02D06" is shown as "2d6".
    const QString dice = QStringLiteral("%1d%2").arg(*count).arg(*sides);
    // With one die the sum would only repeat the face, so it is left out.
    if (*count == 1)
        return QStringLiteral("🎮 %1 rolled %2: %3").arg(call.invokerName, dice, faces.first());
    return QStringLiteral("🎮 %1 rolled %2: %3 = %4")
        .arg(call.invokerName, dice, faces.join(" + "))
        .arg(total);
}

// The random source is unused but keeps the signature that Answer requires.
Outcome<QString> remind(const CommandCall& call, RandomSource&) {
    static const QRegularExpression duration(QStringLiteral("^([0-9]{1,6})([smhd])$"),
                                             QRegularExpression::CaseInsensitiveOption);
    // The LL suffix forces 64-bit arithmetic: a year is 31,536,000,000 ms, too large for a 32-bit
    // int.
    constexpr qint64 kMaxDelayMs = 365LL * 86'400'000;
    const QString when = call.options.value(QStringLiteral("when"));
    const QRegularExpressionMatch match = duration.match(when);
    // The pattern ignores case, so the unit is lower-cased before comparing. Once s, m and h are
    // ruled out, only d remains.
    const qint64 unitMs = !match.hasMatch()                     ? 0
                          : match.captured(2).toLower() == u"s" ? 1000
                          : match.captured(2).toLower() == u"m" ? 60'000
                          : match.captured(2).toLower() == u"h" ? 3'600'000
                                                                : 86'400'000;
    // Text that does not match becomes 0 and fails the same check as "0s". Six digits of days stay
    // far below the qint64 limit. "365d" is exactly the maximum and passes, while "366d" is
    // refused.
    const qint64 delayMs = match.hasMatch() ? match.captured(1).toLongLong() * unitMs : 0;
    if (delayMs <= 0 || delayMs > kMaxDelayMs)
        return errors::commandValidationFailed(
            QStringLiteral("when must be a delay such as 30s, 10m, 2h or 1d, at most a year."),
            QStringLiteral("when"));
    // Seconds are cut off, not rounded: 30s asked at 12:00:10 shows 12:00.
    const QString at = QDateTime::fromMSecsSinceEpoch(call.nowMs + delayMs, Qt::UTC)
                           .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    const QString what = call.options.value(QStringLiteral("what"));
    return QStringLiteral("⏰ Reminder set for %1 UTC (in %2)%3")
        .arg(at, when.toLower(), what.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + what);
}

using Answer = std::function<Outcome<QString>(const CommandCall&, RandomSource&)>;

// The bot belongs to the key because two bots both have a command called roll.
struct Behaviour {
    const char* bot;
    const char* command;
    Answer answer;
};

} // namespace

Outcome<QString> demoBotAnswer(const CommandCall& call, RandomSource& random) {
    static const Behaviour behaviours[] = {
        {"Dice Bot", "roll", diceRoll},
        {"Game Bot", "roll", gameRoll},
        {"Helper Bot", "remind", remind},
    };
    for (const Behaviour& behaviour : behaviours) {
        if (call.botDisplayName == QLatin1String(behaviour.bot) &&
            call.commandName == QLatin1String(behaviour.command))
            return behaviour.answer(call, random);
    }
    // An unknown pair is a successful result, not an error, so the caller handles this text like
    // any other answer.
    return QStringLiteral("🤖 %1 does not know how to answer /%2 yet.")
        .arg(call.botDisplayName, call.commandName);
}
