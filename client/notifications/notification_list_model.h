#pragma once

#include "core/keyed_list_model.h"

#include <QTimer>

namespace zephrin {

class CommunityStore;
class I18n;
class NotificationCenterStore;
struct Notification;

// The notification centre's entries as the panel shows them, newest first: headline, preview,
// context and relative time worked out here, so the views only lay them out. The times are
// written again each minute.
class NotificationListModel : public KeyedListModel {
    Q_OBJECT

public:
    NotificationListModel(const NotificationCenterStore& store, const CommunityStore& community,
                          const I18n& i18n, QObject* parent = nullptr);

    // The texts of one entry, for tests and for the views outside a delegate.
    QString headline(const Notification& notification) const;
    QString preview(const Notification& notification) const;
    QString context(const Notification& notification) const;
    QString avatarLetter(const Notification& notification) const;

private:
    void rebuild();
    QString kindLabel(const Notification& notification) const;

    const NotificationCenterStore& m_store;
    const CommunityStore& m_community;
    const I18n& m_i18n;
    QTimer m_minuteTimer;
};

} // namespace zephrin
