#include "voice/room/media/gst_helpers.h"

namespace zephrin {

using namespace Qt::StringLiterals;

QString takeErrorText(GError* error) {
    QString text = error ? QString::fromUtf8(error->message) : u"unknown error"_s;
    g_clear_error(&error);
    return text;
}

GstElement* BinBuilder::make(const char* factory) {
    GstElement* element = gst_element_factory_make(factory, nullptr);
    if (!element) {
        if (missing.isEmpty()) {
            missing = QString::fromLatin1(factory);
        }
        return nullptr;
    }
    gst_bin_add(GST_BIN(bin), element);
    return element;
}

MediaStatus BinBuilder::status() const {
    if (missing.isEmpty()) {
        return {};
    }
    return MediaError{u"GStreamer element %1 is missing"_s.arg(missing)};
}

MediaResult<GstElement*> parseSourceBin(const QString& description, MediaKind kind) {
    GError* error = nullptr;
    GstElement* bin = gst_parse_bin_from_description_full(description.toUtf8().constData(), TRUE, nullptr,
                                                          GST_PARSE_FLAG_FATAL_ERRORS, &error);
    if (!bin) {
        return MediaError{u"the source \"%1\" does not build: %2"_s.arg(description, takeErrorText(error))};
    }
    g_clear_error(&error);
    GstPad* src = gst_element_get_static_pad(bin, "src");
    if (!src) {
        gst_object_unref(gst_object_ref_sink(bin));
        return MediaError{u"the source \"%1\" has no output"_s.arg(description)};
    }
    GstCaps* raw = gst_caps_from_string(kind == MediaKind::Audio ? "audio/x-raw" : "video/x-raw");
    GstCaps* offered = gst_pad_query_caps(src, raw);
    const bool usable = !gst_caps_is_empty(offered);
    gst_caps_unref(offered);
    gst_caps_unref(raw);
    gst_object_unref(src);
    if (!usable) {
        gst_object_unref(gst_object_ref_sink(bin));
        return MediaError{u"the source \"%1\" gives no raw %2"_s.arg(
            description, kind == MediaKind::Audio ? u"audio"_s : u"video"_s)};
    }
    return bin;
}

MediaResult<GstElement*> parseSinkBin(const QString& description) {
    GError* error = nullptr;
    GstElement* bin = gst_parse_bin_from_description_full(description.toUtf8().constData(), TRUE, nullptr,
                                                          GST_PARSE_FLAG_FATAL_ERRORS, &error);
    if (!bin) {
        return MediaError{
            u"the playback sink \"%1\" does not build: %2"_s.arg(description, takeErrorText(error))};
    }
    g_clear_error(&error);
    GstPad* sink = gst_element_get_static_pad(bin, "sink");
    if (!sink) {
        gst_object_unref(gst_object_ref_sink(bin));
        return MediaError{u"the playback sink \"%1\" has no input"_s.arg(description)};
    }
    gst_object_unref(sink);
    return bin;
}

} // namespace zephrin
