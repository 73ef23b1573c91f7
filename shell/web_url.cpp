/*
 * Parses leniently, then lets the first failed check set the problem; the parsed URL is returned
 * either way.
 */
#include "web_url.h"

namespace zephrin {

WebUrl parseWebUrl(const QString& text) {
    WebUrl parsed{QUrl(text, QUrl::TolerantMode)};
    // Text without a scheme, such as "localhost", is relative and stops here.
    if (!parsed.url.isValid() || parsed.url.isRelative())
        parsed.problem = WebUrlProblem::Invalid;
    else if (const QString scheme = parsed.url.scheme(); scheme != u"http" && scheme != u"https")
        parsed.problem = WebUrlProblem::NotHttp;
    else if (parsed.url.host().isEmpty())
        parsed.problem = WebUrlProblem::Invalid;
    return parsed;
}

} // namespace zephrin
