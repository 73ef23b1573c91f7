/*
 * Makes attachment keys from a channel id and a UUID, and checks keys before they are used as file
 * paths. The makers do not check the channel id themselves.
 */
#include "storage/object_key.h"

#include <QStringList>
#include <QUuid>
#include <algorithm>

namespace {
constexpr qsizetype kMaxKeyLength = 512;

bool isKeyCharacter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
           c == u'_' || c == u'.';
}
} // namespace

QString newAttachmentKey(const QString& channelId) {
    return attachmentKey(channelId, QUuid::createUuid());
}

QString attachmentKey(const QString& channelId, const QUuid& id) {
    return QStringLiteral("attachments/%1/%2").arg(channelId, id.toString(QUuid::WithoutBraces));
}

bool isSafeObjectKey(const QString& key) {
    if (key.isEmpty() || key.size() > kMaxKeyLength)
        return false;
    // split keeps empty pieces, so a leading, trailing or doubled "/" is refused: "/a" gives ""
    // and "a". Dots are allowed characters, hence the separate test for "." and "..".
    for (const QString& segment : key.split(u'/')) {
        if (segment.isEmpty() || segment == u"." || segment == u"..")
            return false;
        if (!std::all_of(segment.begin(), segment.end(), isKeyCharacter))
            return false;
    }
    return true;
}
