/*
 * Reads the SDP text in one pass: an "m=" line opens a section, and the attribute lines after it
 * fill in the section opened last. Sections keep the order of the text, so a position in the list
 * is the media line index. The lookups search that list, which does not change after construction,
 * so a pointer from sectionWithMid() lasts as long as the object.
 */
#include "voice/room/media/sdp_sections.h"

namespace zephrin {

namespace {

// "a=msid:<stream> <track>", or the older per-source "a=ssrc:<n> msid:<stream> <track>".
void readMsid(QStringView value, SdpSections::Section& section) {
    // Without a space the index is -1 and left(-1) returns the whole value: "s1" gives stream "s1"
    // and an empty track.
    const qsizetype space = value.indexOf(u' ');
    section.streamId = value.left(space).toString();
    section.trackId = space < 0 ? QString() : value.mid(space + 1).trimmed().toString();
}

} // namespace

SdpSections::SdpSections(QStringView sdp) {
    for (QStringView line : sdp.tokenize(u'\n', Qt::SkipEmptyParts)) {
        line = line.trimmed();
        if (line.startsWith(u"m=")) {
            // "m=<kind> <port> <protocol> <formats...>"
            const QList<QStringView> fields = line.mid(2).split(u' ', Qt::SkipEmptyParts);
            // "m=audio 0 ..." gives kind "audio" and authorSends false. No later attribute sets
            // authorSends back to true, so a rejected section stays that way even with
            // "a=sendrecv".
            Section section;
            section.kind = fields.value(0).toString();
            section.authorSends = fields.value(1) != u"0";
            m_sections << section;
            continue;
        }
        if (m_sections.isEmpty()) {
            continue; // session-level lines
        }
        Section& section = m_sections.last();
        if (line == u"a=recvonly" || line == u"a=inactive") {
            section.authorSends = false;
        } else if (line.startsWith(u"a=mid:")) {
            section.mid = line.mid(6).trimmed().toString();
        } else if (line.startsWith(u"a=msid:")) {
            readMsid(line.mid(7), section);
        } else if (line.startsWith(u"a=rtpmap:") && section.opusPayloadType < 0) {
            // For "a=rtpmap:111 opus/48000/2" the space is at 3 and the payload type is 111. The
            // first Opus mapping in a section wins.
            const QStringView map = line.mid(9);
            const qsizetype space = map.indexOf(u' ');
            bool number = false;
            const int payloadType = map.left(space).toInt(&number);
            if (number && space > 0 && map.mid(space + 1).startsWith(u"opus/", Qt::CaseInsensitive)) {
                section.opusPayloadType = payloadType;
            }
        } else if (line.startsWith(u"a=ssrc:") && section.streamId.isEmpty()) {
            // A fallback for sections with no stream yet; an "a=msid:" line further down still
            // overwrites it.
            const qsizetype msid = line.indexOf(u" msid:");
            if (msid > 0) {
                readMsid(line.mid(msid + 6), section);
            }
        }
    }
}

int SdpSections::indexOfMid(const QString& mid) const {
    for (int i = 0; i < m_sections.size(); ++i) {
        // An empty mid matches nothing, or it would find the first section that has none.
        if (!mid.isEmpty() && m_sections[i].mid == mid) {
            return i;
        }
    }
    return -1;
}

QString SdpSections::midAt(int index) const {
    return index >= 0 && index < m_sections.size() ? m_sections[index].mid : QString();
}

const SdpSections::Section* SdpSections::sectionWithMid(const QString& mid) const {
    const int index = indexOfMid(mid);
    return index < 0 ? nullptr : &m_sections[index];
}

} // namespace zephrin
