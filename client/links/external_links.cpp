/*
 * Holds one link until the user decides, then has the shell open it. A request fills the slot, a
 * confirmation runs the coroutine, and the slot empties on success, cancel or reset. While the
 * opening flag is set, requests and cancels are ignored, so the link being opened is not swapped.
 */
#include "links/external_links.h"

#include "core/logging.h"
#include "core/shell.h"

namespace zephrin {

using namespace Qt::StringLiterals;

ExternalLinks::ExternalLinks(Shell* shell, QObject* parent)
    : QObject(parent)
    , m_shell(shell) {}

void ExternalLinks::requestExternalLink(const QString& url, const QString& title) {
    std::optional<PendingLink> link = describeExternalLink(url, title);
    if (!link || m_opening)
        return;
    m_pending = std::move(link);
    emit pendingChanged();
}

void ExternalLinks::clearPendingLink() {
    if (!m_pending || m_opening)
        return;
    m_pending.reset();
    emit pendingChanged();
}

QCoro::Task<> ExternalLinks::openPending() {
    if (!m_pending || m_opening)
        co_return;
    // Copied because reset may empty the slot while the coroutine waits for the shell.
    const QString url = m_pending->url;
    // Checked again here: whatever put the link here, only the web leaves the application.
    if (!describeExternalLink(url)) {
        emit openFailed(u"Yalnızca http veya https bağlantıları açılabilir."_s);
        co_return;
    }
    if (!m_shell) {
        emit openFailed(u"Bağlantı açılamadı."_s);
        co_return;
    }
    // Taken before the wait: once reset has ended the flows, a late answer returns at the check
    // and leaves the flag and any newer link alone.
    const FlowEpoch::Ticket ticket = m_flows.ticket();
    setOpening(true);
    QJsonObject arguments;
    arguments.insert("url"_L1, url);
    const ShellResult result = co_await m_shell->invoke(u"open_external_url"_s, arguments);
    if (!ticket.current())
        co_return;
    setOpening(false);
    if (!result) {
        qCWarning(lcShell) << "opening a link failed:" << result.error();
        emit openFailed(result.error());
        co_return;
    }
    if (m_pending && m_pending->url == url) {
        m_pending.reset();
        emit pendingChanged();
    }
}

void ExternalLinks::setOpening(bool opening) {
    if (opening == m_opening)
        return;
    m_opening = opening;
    emit openingChanged();
}

void ExternalLinks::reset() {
    m_flows.end();
    setOpening(false);
    if (m_pending) {
        m_pending.reset();
        emit pendingChanged();
    }
}

} // namespace zephrin
