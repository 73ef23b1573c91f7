/*
 * Initialises GStreamer at most once per process and keeps the outcome as an error string, empty
 * on success, which gates every element lookup.
 */
#include "messaging/gstreamer_library.h"

#include <gst/gst.h>

namespace zephrin {

namespace {

// gst_init_check may run only once per process; every later caller gets the first outcome.
QString initialiseOnce() {
    static const QString error = [] {
        GError* failure = nullptr;
        if (gst_init_check(nullptr, nullptr, &failure)) {
            return QString();
        }
        QString message = failure ? QString::fromUtf8(failure->message) : QStringLiteral("unknown error");
        // Runs after the message has been copied out, and accepts the null pointer left when no
        // error was reported.
        g_clear_error(&failure);
        return QStringLiteral("GStreamer could not be initialised: ") + message;
    }();
    return error;
}

} // namespace

GStreamerLibrary::GStreamerLibrary()
    : m_error(initialiseOnce()) {}

bool GStreamerLibrary::hasElement(const QByteArray& factoryName) const {
    if (!ready()) {
        return false;
    }
    GstElementFactory* factory = gst_element_factory_find(factoryName.constData());
    if (!factory) {
        return false;
    }
    // The lookup hands over a reference; only the factory's existence matters here.
    gst_object_unref(factory);
    return true;
}

} // namespace zephrin
