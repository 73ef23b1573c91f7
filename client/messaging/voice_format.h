#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace zephrin {

// Whether a GStreamer element factory of this name is installed.
using ElementCheck = std::function<bool(const QByteArray& factoryName)>;

// How a voice message is encoded and stored.
struct VoiceFormat {
    // The type the attachment carries.
    QString mimeType;
    QString extension;
    QByteArray encoder;
    QByteArray muxer;

    bool operator==(const VoiceFormat&) const = default;
};

// The first format whose elements are all installed: webm with Opus, else m4a with AAC; nothing
// when neither can be written.
std::optional<VoiceFormat> chooseVoiceFormat(const ElementCheck& installed);

} // namespace zephrin
