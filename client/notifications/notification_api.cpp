#include "notifications/notification_api.h"

#include "core/logging.h"

#include <QJsonObject>

namespace zephrin {

using namespace Qt::StringLiterals;

QCoro::Task<ApiResult> NotificationApi::markRead(QString channelId) {
    return m_api.post(u"/notifications/read"_s, QJsonObject{{u"channelId"_s, channelId}});
}

namespace {
QCoro::Task<> ignoreFailure(QCoro::Task<ApiResult> request) {
    const ApiResult result = co_await std::move(request);
    if (!result)
        qCDebug(lcNotifications) << "marking a channel's notifications read failed; ignored";
}
} // namespace

void NotificationApi::markChannelRead(const QString& channelId) {
    ignoreFailure(markRead(channelId));
}

} // namespace zephrin
