#pragma once

#include <QStringList>

namespace zephrin {

// True when an argument after the program name is exactly "--hidden" (the launch at login).
inline bool startsHidden(const QStringList& arguments)
{
    return arguments.size() > 1 && arguments.mid(1).contains(QStringLiteral("--hidden"), Qt::CaseSensitive);
}

} // namespace zephrin
