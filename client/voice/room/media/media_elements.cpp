#include "voice/room/media/media_elements.h"

#include <gst/gst.h>

namespace zephrin {

using namespace Qt::StringLiterals;

QString initialiseMediaLibrary() {
    // gst_init_check may run only once per process; every later caller gets the first outcome.
    static const QString error = [] {
        GError* failure = nullptr;
        if (gst_init_check(nullptr, nullptr, &failure)) {
            return QString();
        }
        QString message = failure ? QString::fromUtf8(failure->message) : u"unknown error"_s;
        g_clear_error(&failure);
        return u"GStreamer could not be initialised: "_s + message;
    }();
    return error;
}

QStringList mediaElementFactories() {
    return {
        // the peer connection itself, with ICE (gstreamer1.0-nice), DTLS, SRTP and SCTP
        u"webrtcbin"_s,
        u"nicesrc"_s,
        u"nicesink"_s,
        u"dtlsenc"_s,
        u"dtlsdec"_s,
        u"srtpenc"_s,
        u"srtpdec"_s,
        u"sctpenc"_s,
        u"sctpdec"_s,
        u"rtpbin"_s,
        // sending audio
        u"audioconvert"_s,
        u"audioresample"_s,
        u"capsfilter"_s,
        u"tee"_s,
        u"queue"_s,
        u"volume"_s,
        u"level"_s,
        u"opusenc"_s,
        u"rtpopuspay"_s,
        u"rtphdrextclientaudiolevel"_s,
        // receiving, mixing and playing audio; level taps
        u"rtpopusdepay"_s,
        u"opusdec"_s,
        u"audiomixer"_s,
        u"audiotestsrc"_s,
        u"appsink"_s,
        u"fakesink"_s,
    };
}

QStringList missingElements(const QStringList& factories) {
    if (!initialiseMediaLibrary().isEmpty()) {
        return factories;
    }
    QStringList missing;
    for (const QString& name : factories) {
        // Instantiating, not only finding the factory: a plugin that is registered but fails to
        // load its libraries shows only here.
        GstElement* element = gst_element_factory_make(name.toUtf8().constData(), nullptr);
        if (!element) {
            missing << name;
            continue;
        }
        gst_object_unref(gst_object_ref_sink(element));
    }
    return missing;
}

} // namespace zephrin
