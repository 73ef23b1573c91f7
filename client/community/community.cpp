/*
 * Builds the community's stores, loader, list models and event handler, and wires them together.
 * The loader and the events write to the stores, which the list models are built on; the QObject
 * parts are children of this object and go with it.
 */
#include "community/community.h"

#include "account/auth_store.h"

namespace zephrin {

Community::Community(Dependencies deps, QObject* parent)
    : QObject(parent)
    , m_api(deps.api)
    , m_store(new CommunityStore(this))
    , m_unread(new UnreadStore(this))
    , m_loader(new CommunityLoader(
          {m_api, *m_store, *m_unread, deps.groups, deps.connection, deps.i18n, deps.auth}, this))
    , m_serverList(new ServerListModel(*m_store, deps.i18n, this))
    , m_channelList(new ChannelListModel(*m_store, deps.i18n, this))
    , m_memberList(new MemberListModel(*m_store, deps.i18n, this))
    , m_events(new CommunityEvents(
          {*m_store, *m_loader, deps.groups, [&auth = deps.auth] { return auth.userId(); }}, deps.events,
          this)) {
    // A removed server's channels leave the unread counts, and with them the home badge.
    connect(m_store, &CommunityStore::serverRemoved, m_unread,
            [unread = m_unread](const QString&, const QStringList& channelIds) {
                unread->removeChannels(channelIds);
            });
}

// The flows end first, so that a load still awaiting its answer cannot refill the stores after
// they are emptied.
void Community::reset() {
    m_loader->endFlows();
    m_store->reset();
    m_unread->reset();
}

} // namespace zephrin
