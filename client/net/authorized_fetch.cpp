/*
 * Sends one request with a bearer token and, if the options allow it, repeats it once after a 401
 * with a forcibly refreshed token. No token at the start means nothing is sent and the result is
 * empty.
 */
#include "net/authorized_fetch.h"

#include "net/token_store.h"

namespace zephrin {

QCoro::Task<std::optional<HttpResponse>> authorizedFetch(TokenStore& tokens, HttpTransport& http,
                                                         HttpRequest request, AuthorizedFetchOptions options)
{
    const auto token = co_await tokens.getValidAccessToken({.minValiditySeconds = options.minValiditySeconds});
    if (!token)
        co_return std::nullopt;
    request.setHeader("Authorization", "Bearer " + token->toUtf8());
    // Passed without a move because the retry needs the same request again.
    HttpResponse first = co_await http.send(request);
    if (!options.retryUnauthorized || first.networkFailed || first.status != 401)
        co_return first;

    const auto fresh = co_await tokens.getValidAccessToken(
        {.forceRefresh = true, .minValiditySeconds = 0, .restartRealtime = options.restartRealtimeOnRefresh});
    // Without a new token the caller gets the original 401 response, not an empty result.
    if (!fresh)
        co_return first;
    request.setHeader("Authorization", "Bearer " + fresh->toUtf8());
    co_return co_await http.send(std::move(request));
}

} // namespace zephrin
