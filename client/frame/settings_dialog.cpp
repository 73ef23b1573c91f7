/*
 * Drives a dialog's open flag and current tab from user requests and from changes in the community
 * store. Requests pass through resolveSettingsTab() before setTab(), the one place that writes the
 * tab and announces it. The active server decides whether the `server` tab exists, so it is looked
 * up again for each request and on each store signal instead of being cached.
 */
#include "frame/settings_dialog.h"

#include "community/community_store.h"

namespace zephrin {

using namespace Qt::StringLiterals;

QStringList settingsTabs(bool serverActive) {
    if (serverActive)
        return {u"profile"_s, u"server"_s, u"audio"_s, u"security"_s, u"app"_s};
    return {u"profile"_s, u"audio"_s, u"security"_s, u"app"_s};
}

QString resolveSettingsTab(const QString& requested, bool serverActive) {
    // With no server, "server" gives "profile"; an empty or unknown name falls through to "audio".
    // This case is settled first, so the full list can be used below.
    if (requested == u"server" && !serverActive)
        return u"profile"_s;
    return settingsTabs(true).contains(requested) ? requested : SettingsDialog::DefaultTab;
}

SettingsDialog::SettingsDialog(const CommunityStore& community, QObject* parent)
    : QObject(parent)
    , m_community(community) {
    const auto followActiveServer = [this] {
        // The new tab list is announced before the dialog leaves a tab that has just gone. A
        // closed dialog is left alone, so its tab stays empty.
        emit tabsChanged();
        if (m_open && m_tab == u"server" && !serverActive())
            setTab(u"profile"_s);
    };
    connect(&community, &CommunityStore::activeServerIdChanged, this, followActiveServer);
    connect(&community, &CommunityStore::serversChanged, this, followActiveServer);
}

bool SettingsDialog::serverActive() const {
    return m_community.activeServer() != nullptr;
}

QStringList SettingsDialog::tabs() const {
    return settingsTabs(serverActive());
}

void SettingsDialog::show(const QString& tab) {
    // The tab is set before the dialog opens, so listeners to openChanged already read the right
    // one.
    setTab(resolveSettingsTab(tab, serverActive()));
    if (!m_open) {
        m_open = true;
        emit openChanged();
    }
}

void SettingsDialog::selectTab(const QString& tab) {
    if (m_open)
        setTab(resolveSettingsTab(tab, serverActive()));
}

void SettingsDialog::close() {
    if (!m_open)
        return;
    // Cleared before the tab, so listeners to tabChanged see a closed dialog.
    m_open = false;
    setTab({});
    emit openChanged();
}

void SettingsDialog::setTab(const QString& tab) {
    if (tab == m_tab)
        return;
    m_tab = tab;
    emit tabChanged();
}

} // namespace zephrin
