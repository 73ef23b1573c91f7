#pragma once

#include <QCoroTask>

namespace zephrin {

// What the request path needs from the rest of the client when a session changes under it:
// the real-time connection and a reload of the views. The application wires the real ones.
class SessionHooks {
public:
    virtual ~SessionHooks() = default;

    virtual QCoro::Task<> stopRealtime() = 0;
    virtual QCoro::Task<> restartRealtime() = 0;
    // Throw away every view and session-scoped store and start them again from storage.
    virtual void reloadViews() = 0;
};

} // namespace zephrin
