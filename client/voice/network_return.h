#pragma once

#include <QObject>

namespace zephrin {

// Whether the machine is online, and the moment it comes back. Starts online and changes only
// through `setOnline`; `followSystem` hands that to the platform's reachability reports.
class NetworkReturn : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Follows QNetworkInformation; without a backend the machine counts as online for good.
    void followSystem();

    bool online() const { return m_online; }
    void setOnline(bool online);

signals:
    // Offline before, online now.
    void returned();

private:
    bool m_online = true;
};

} // namespace zephrin
