/*
 * Checks screen share settings against fixed values: "1080p" at 30 passes, at 24 fails.
 */
#include "voice/voice_media_records.h"

namespace zephrin {

using namespace Qt::StringLiterals;

bool ScreenSharePreferences::isValid() const {
    return (resolution == u"720p" || resolution == u"900p" || resolution == u"1080p") &&
           (frameRate == 30 || frameRate == 60);
}

} // namespace zephrin
