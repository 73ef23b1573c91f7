/*
 * Keeps an online flag and emits returned() when it goes from false to true. followSystem() sets
 * it from the current reachability, then passes each reported change through the same setOnline().
 */
#include "voice/network_return.h"

#include "core/logging.h"

#include <QNetworkInformation>
#include <utility>

namespace zephrin {

namespace {

// "Unknown" is not a reason to hold requests back: only a reported disconnection is offline.
bool reachable(QNetworkInformation::Reachability reachability) {
    return reachability != QNetworkInformation::Reachability::Disconnected;
}

} // namespace

void NetworkReturn::followSystem() {
    // The instance is shared by the whole process, so a backend is loaded only when none exists
    // yet.
    if (!QNetworkInformation::instance() &&
        !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        qCInfo(lcVoice) << "no network reachability backend; counting the network as up";
        return;
    }
    QNetworkInformation* information = QNetworkInformation::instance();
    setOnline(reachable(information->reachability()));
    connect(information, &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reachability) { setOnline(reachable(reachability)); });
}

void NetworkReturn::setOnline(bool online) {
    // The flag changes before the signal, so a slot that asks online() already gets true. Repeated
    // reports of the same state emit nothing.
    const bool wasOnline = std::exchange(m_online, online);
    if (online && !wasOnline)
        emit returned();
}

} // namespace zephrin
