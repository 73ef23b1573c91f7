#pragma once

#include "community/community_order.h"
#include "core/keyed_list_model.h"

namespace zephrin {

class CommunityStore;
class I18n;

// The user's servers in the store's order, for the server dock.
class ServerListModel : public KeyedListModel {
    Q_OBJECT
public:
    ServerListModel(const CommunityStore& store, const I18n& i18n, QObject* parent = nullptr);

private:
    void rebuild();
    const CommunityStore& m_store;
    const I18n& m_i18n;
};

// The active server's categories and channels in display order, one row each.
class ChannelListModel : public KeyedListModel {
    Q_OBJECT
public:
    ChannelListModel(const CommunityStore& store, const I18n& i18n, QObject* parent = nullptr);

private:
    void rebuild();
    const CommunityStore& m_store;
    const I18n& m_i18n;
};

// The active server's member directory, grouped into its sections (role `section` holds the
// section key, `sectionTitle` its title).
class MemberListModel : public KeyedListModel {
    Q_OBJECT
    Q_PROPERTY(bool canLoadMore READ canLoadMore NOTIFY pagingChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY pagingChanged)
public:
    MemberListModel(const CommunityStore& store, const I18n& i18n, QObject* parent = nullptr);

    bool canLoadMore() const;
    bool loading() const;
    Q_INVOKABLE QString sectionTitle(const QString& sectionKey) const;

signals:
    void pagingChanged();

private:
    void rebuild();
    const CommunityStore& m_store;
    const I18n& m_i18n;
    LabelKeys m_labelKeys;
    // Rebuilt only when the roles or the language change, not on every member change.
    RoleHierarchy m_roles;
    QHash<QString, QString> m_roleSectionTitles;
};

// First letters of the name's words, at most two, as written: the dock's stand-in for an icon
// (the server list upper-cases them in the user's language).
QString serverInitials(const QString& name);

} // namespace zephrin
