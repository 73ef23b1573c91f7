#pragma once

#include "voice/room/media/media_types.h"

#include <QFuture>
#include <QPromise>
#include <functional>
#include <gst/gst.h>

namespace zephrin {

// Turns webrtcbin's GstPromise into a QFuture that the owner's thread can co_await: webrtcbin
// answers on its own thread, and the future's watcher brings the outcome back. The future always
// ends with exactly one result: an error when webrtcbin refuses, interrupts or drops the promise
// unanswered (as it does when the pipeline shuts down).
template <typename T> class PromiseBridge {
public:
    using Outcome = MediaResult<T>;
    // Reads the reply on webrtcbin's thread; `reply` may be null on success.
    using Reader = std::function<Outcome(const GstStructure* reply)>;

    // `send` hands the promise to webrtcbin (g_signal_emit_by_name(..., promise)).
    static QFuture<Outcome> run(Reader read, const std::function<void(GstPromise*)>& send) {
        auto* call = new Call{{}, std::move(read), false};
        call->promise.start();
        QFuture<Outcome> future = call->promise.future();
        GstPromise* promise = gst_promise_new_with_change_func(&replied, call, &dropped);
        send(promise);
        gst_promise_unref(promise);
        return future;
    }

private:
    struct Call {
        QPromise<Outcome> promise;
        Reader read;
        bool done;

        void finish(Outcome outcome) {
            if (done) {
                return;
            }
            done = true;
            promise.addResult(std::move(outcome));
            promise.finish();
        }
    };

    static void replied(GstPromise* promise, gpointer data) {
        auto* call = static_cast<Call*>(data);
        if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) {
            call->finish(MediaError{QStringLiteral("the operation was interrupted")});
            return;
        }
        const GstStructure* reply = gst_promise_get_reply(promise);
        GError* error = nullptr;
        if (reply && gst_structure_has_field_typed(reply, "error", G_TYPE_ERROR)) {
            gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
            call->finish(MediaError{QString::fromUtf8(error ? error->message : "webrtcbin refused")});
            g_clear_error(&error);
            return;
        }
        call->finish(call->read(reply));
    }

    // The last reference went; webrtcbin may never have answered.
    static void dropped(gpointer data) {
        auto* call = static_cast<Call*>(data);
        call->finish(MediaError{QStringLiteral("the peer connection closed before answering")});
        delete call;
    }
};

} // namespace zephrin
