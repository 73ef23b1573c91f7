#pragma once

#include <QString>

namespace zephrin {

// A file on this machine that the user picked, dropped, pasted or recorded.
struct LocalFile {
    QString path;
    QString name;
    qint64 size = 0;
    // Empty when the system does not know a more precise type than "some bytes".
    QString mimeType;

    bool operator==(const LocalFile&) const = default;
};

} // namespace zephrin
