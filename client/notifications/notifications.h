#pragma once

#include "notifications/notification_api.h"

#include <QObject>

namespace zephrin {

// Notifications and read state on the service's side; the notification centre grows here.
class Notifications : public QObject {
    Q_OBJECT

public:
    explicit Notifications(ApiClient& api, QObject* parent = nullptr)
        : QObject(parent)
        , m_api(api) {}

    NotificationApi& api() { return m_api; }

private:
    NotificationApi m_api;
};

} // namespace zephrin
