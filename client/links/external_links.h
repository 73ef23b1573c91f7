#pragma once

#include "core/flow_epoch.h"
#include "links/external_link.h"

#include <QCoroTask>
#include <QObject>

namespace zephrin {

class Shell;

// Links to sites outside the application: a click only asks; the user's confirmation opens the
// link in the default browser through the shell. One link waits at a time.
class ExternalLinks : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool pending READ hasPending NOTIFY pendingChanged)
    Q_PROPERTY(QString title READ title NOTIFY pendingChanged)
    Q_PROPERTY(QString url READ url NOTIFY pendingChanged)
    Q_PROPERTY(QString host READ host NOTIFY pendingChanged)
    Q_PROPERTY(bool opening READ opening NOTIFY openingChanged)

public:
    // No shell: nothing can be opened, and opening says so.
    explicit ExternalLinks(Shell* shell, QObject* parent = nullptr);

    bool hasPending() const { return m_pending.has_value(); }
    QString title() const { return m_pending ? m_pending->title : QString(); }
    QString url() const { return m_pending ? m_pending->url : QString(); }
    QString host() const { return m_pending ? m_pending->host : QString(); }
    const std::optional<PendingLink>& pendingLink() const { return m_pending; }
    bool opening() const { return m_opening; }

    // Asks the user about the link; anything but an http or https URL is ignored.
    Q_INVOKABLE void requestExternalLink(const QString& url, const QString& title = {});
    // Cancel, Escape or a click beside the dialog; not while the link is being opened.
    Q_INVOKABLE void clearPendingLink();
    // The user confirmed: opens the waiting link and, when that worked, stops waiting.
    Q_INVOKABLE void openPendingLink() { openPending(); }
    QCoro::Task<> openPending();

    // Sign-out: nothing waits any more, and an opening in flight no longer clears anything.
    void reset();

signals:
    void pendingChanged();
    void openingChanged();
    // Opening failed; the link keeps waiting.
    void openFailed(const QString& reason);

private:
    void setOpening(bool opening);

    Shell* m_shell;
    FlowEpoch m_flows;
    std::optional<PendingLink> m_pending;
    bool m_opening = false;
};

} // namespace zephrin
