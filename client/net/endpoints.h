#pragma once

#include <QUrl>

namespace zephrin {

// The service's endpoints. The application takes them from the build; tests point them at a
// local service on a free port.
struct Endpoints {
    QUrl apiOrigin;
    QUrl webOrigin;

    QUrl apiBase() const;
    QUrl hubUrl() const;
    // API base followed by `path` ("/servers/1" → ".../api/servers/1"), query kept.
    QUrl api(const QString& path) const;

    static Endpoints fromBuild();
};

} // namespace zephrin
