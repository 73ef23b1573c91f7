#pragma once

#include <QString>

namespace zephrin {

// The platform operations the main window's views may call; everything else is refused.
bool isGrantedPlatformCommand(const QString& family, const QString& command);

} // namespace zephrin
