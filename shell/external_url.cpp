/*
 * Checks a URL argument and hands its encoded form to a separate opener program, answering null on
 * success or an error text.
 */
#include "external_url.h"

#include "core/logging.h"
#include "web_url.h"

#include <QProcess>
#include <QUrl>

namespace zephrin {

using namespace Qt::StringLiterals;

ShellResult ExternalUrlOpener::open(const QJsonObject& arguments) const {
    // A missing or non-string argument becomes an empty string and is left for the parser to
    // judge.
    const WebUrl target = parseWebUrl(arguments.value("url"_L1).toString());
    if (target.problem == WebUrlProblem::Invalid)
        return u"Geçersiz bağlantı."_s;
    if (target.problem == WebUrlProblem::NotHttp)
        return u"Yalnızca http veya https bağlantıları açılabilir."_s;
    const QUrl& url = target.url;
    // The parser's text, not the caller's: spaces and the like arrive percent-encoded.
    const QString normalised = url.toString(QUrl::FullyEncoded);
    QProcess opener;
    opener.setProgram(m_program);
    opener.setArguments({normalised});
    opener.setStandardInputFile(QProcess::nullDevice());
    opener.setStandardOutputFile(QProcess::nullDevice());
    opener.setStandardErrorFile(QProcess::nullDevice());
    // The opener runs detached, so success means only that it started, not that a page opened.
    if (!opener.startDetached()) {
        qCWarning(lcShell) << "the URL opener could not be started:" << m_program;
        return u"Varsayılan tarayıcı başlatılamadı."_s;
    }
    return QJsonValue(QJsonValue::Null);
}

} // namespace zephrin
