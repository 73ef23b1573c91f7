#pragma once

#include <QNetworkReply>
#include <memory>
#include <optional>

namespace zephrin {

// A coroutine resumes from inside the reply's finished signal: the reply and its manager may only
// go once that emission is over.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};
template <typename T> using LaterDeleted = std::unique_ptr<T, DeleteLater>;

// The final response's status, or nothing when no HTTP answer arrived.
inline std::optional<int> httpStatus(const QNetworkReply& reply) {
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? std::optional<int>(status.toInt()) : std::nullopt;
}

inline bool isSuccessStatus(std::optional<int> status) {
    return status && *status >= 200 && *status <= 299;
}

} // namespace zephrin
