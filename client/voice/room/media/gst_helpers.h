#pragma once

#include "voice/room/media/media_types.h"

#include <gst/gst.h>

namespace zephrin {

// GError's message (or a fallback) as text; frees the error.
QString takeErrorText(GError* error);

// Makes elements into one bin and remembers the first factory that is missing.
struct BinBuilder {
    GstElement* bin;
    QString missing;

    GstElement* make(const char* factory);
    // An error naming the missing factory, or done.
    MediaStatus status() const;
};

// A floating bin from a gst-launch description whose one unlinked source pad becomes its "src";
// an error when it does not build or offers no raw media of `kind`.
MediaResult<GstElement*> parseSourceBin(const QString& description, MediaKind kind);
// A floating bin from a gst-launch description whose one unlinked sink pad becomes its "sink".
MediaResult<GstElement*> parseSinkBin(const QString& description);

} // namespace zephrin
