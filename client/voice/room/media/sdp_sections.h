#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace zephrin {

// The media sections of an SDP text, read only as far as the engine needs: which mid sits at
// which index, and the msid each section announces.
class SdpSections {
public:
    struct Section {
        QString mid;
        QString kind; // "audio", "video", "application"
        QString streamId;
        QString trackId;
        // The payload type of "a=rtpmap:<pt> opus/48000/2"; -1 without Opus.
        int opusPayloadType = -1;
        // The description's author sends media in this section: "sendrecv" (the default) or
        // "sendonly", and not rejected (port 0).
        bool authorSends = true;
    };

    explicit SdpSections(QStringView sdp);

    const QList<Section>& sections() const { return m_sections; }
    // -1 when no section has this mid.
    int indexOfMid(const QString& mid) const;
    // Empty when the index is out of range or the section has no mid.
    QString midAt(int index) const;
    const Section* sectionWithMid(const QString& mid) const;

private:
    QList<Section> m_sections;
};

} // namespace zephrin
