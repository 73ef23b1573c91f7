/*
 * Holds the application's names and identifiers as shared constants; the version is supplied by
 * the build through ZEPHRIN_VERSION.
 */
#pragma once

#include <QString>

namespace zephrin::identity {

inline const QString productName = QStringLiteral("Zephrin");
inline const QString version = QStringLiteral(ZEPHRIN_VERSION);
inline const QString bundleIdentifier = QStringLiteral("com.nubo.zephrin.beta");
inline const QString deepLinkScheme = QStringLiteral("zephrin");
inline const QString mainWindowLabel = QStringLiteral("main");

} // namespace zephrin::identity
