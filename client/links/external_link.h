#pragma once

#include <QString>
#include <optional>

namespace zephrin {

// A link waiting for the user to confirm leaving the application.
struct PendingLink {
    QString title; // the caller's title, trimmed; empty when none
    QString url;   // as the caller gave it
    QString host;  // the host without a leading "www."

    bool operator==(const PendingLink&) const = default;
};

// The link as the confirmation shows it, or nothing when it is not an absolute http or https
// URL: other schemes (mail, file, script) never reach the user's browser.
std::optional<PendingLink> describeExternalLink(const QString& url, const QString& title = {});

} // namespace zephrin
