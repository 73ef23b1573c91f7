#pragma once

#include <QString>
#include <QUrl>

namespace zephrin {

// How a text that should name a web resource failed, in the order the checks run.
enum class WebUrlProblem { None, Invalid, NotHttp };

struct WebUrl {
    QUrl url;
    WebUrlProblem problem = WebUrlProblem::None;
};

// Parses an absolute http or https URL with a host; anything else says why it is refused.
WebUrl parseWebUrl(const QString& text);

} // namespace zephrin
