#pragma once

#include <QString>

namespace zephrin {

// The name a save dialog may suggest for a file named by someone else: no path separators, no
// characters that Windows refuses, no control characters, no leading dots (hidden files, "..")
// and no device name such as CON as the stem. "zephrin-ek" when nothing usable is left.
QString sanitizeFileName(const QString& name);

} // namespace zephrin
