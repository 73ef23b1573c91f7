#pragma once

#include "net/http_transport.h"

#include <QCoroTask>

#include <optional>

namespace zephrin {

class TokenStore;

struct AuthorizedFetchOptions {
    double minValiditySeconds = 60;
    bool retryUnauthorized = true;
    bool restartRealtimeOnRefresh = true;
};

// The second request path, for the few calls made from the real-time layer: a full URL, the raw
// response of any status, nothing when no token could be had. It never signs the user out.
QCoro::Task<std::optional<HttpResponse>> authorizedFetch(TokenStore& tokens, HttpTransport& http,
                                                         HttpRequest request,
                                                         AuthorizedFetchOptions options = {});

} // namespace zephrin
