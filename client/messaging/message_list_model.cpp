/*
 * Presents one channel's messages from MessageLists as rows for a view, computing the role values
 * when they are asked for. The messages stay in the store; the model keeps only its row count, the
 * channel id, the mention directory and the user's join time. Store signals for the current
 * channel become row signals, while changes to read markers, members, roles or language refresh
 * the roles that depend on them. The store has already changed when its signal arrives, so m_count
 * may briefly differ from the length of the list.
 */
#include "messaging/message_list_model.h"

#include "community/community_store.h"
#include "community/unread_store.h"
#include "i18n/i18n.h"
#include "messaging/attachment_files.h"
#include "messaging/message_lists.h"
#include "messaging/server_mentions.h"

#include <QDateTime>
#include <QLocale>

namespace zephrin {

using namespace Qt::StringLiterals;

namespace {

// Milliseconds since the epoch, or nothing for a time that does not parse.
std::optional<qint64> timeMs(const QString& timestamp) {
    const QDateTime time = QDateTime::fromString(timestamp, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time.toMSecsSinceEpoch();
}

QString kindName(TextSegment::Kind kind) {
    switch (kind) {
    case TextSegment::Kind::Text:
        return u"text"_s;
    case TextSegment::Kind::UserMention:
        return u"user"_s;
    case TextSegment::Kind::RoleMention:
        return u"role"_s;
    case TextSegment::Kind::Link:
        return u"link"_s;
    case TextSegment::Kind::Broadcast:
        return u"broadcast"_s;
    }
    // Reached only by a value outside the enum, which is then shown as plain text.
    return u"text"_s;
}

} // namespace

MessageListModel::MessageListModel(Dependencies deps, QObject* parent)
    : QAbstractListModel(parent)
    , m_deps(std::move(deps)) {
    const MessageLists* lists = &m_deps.lists;
    // The store announces a change after making it; the model counts its rows itself, so each
    // announcement moves the count exactly as the row signals say.
    connect(lists, &MessageLists::listReplaced, this, [this](const QString& scope) {
        if (scope == m_channelId)
            resetRows();
    });
    connect(lists, &MessageLists::cleared, this, &MessageListModel::resetRows);
    // The new rows take 0 to added - 1. With 20 rows and 50 added, the count becomes 70 and the
    // old first row is now row 50, which is the one refreshed. If the list was empty before, there
    // is no such row and refreshRows does nothing.
    connect(lists, &MessageLists::messagesPrepended, this, [this](const QString& scope, int added) {
        if (scope != m_channelId)
            return;
        beginInsertRows({}, 0, added - 1);
        m_count += added;
        endInsertRows();
        // The row that was first now follows the page: its header may go.
        refreshRows(added, added);
        emit countChanged();
    });
    // The message goes in at the old count, which is the row after the last. Earlier rows need no
    // refresh, as headers and dividers depend only on a row and the one before it.
    connect(lists, &MessageLists::messageAppended, this, [this](const QString& scope) {
        if (scope != m_channelId)
            return;
        beginInsertRows({}, m_count, m_count);
        ++m_count;
        endInsertRows();
        emit countChanged();
    });
    // The next row is refreshed too because its header and divider are worked out from this one.
    // For the last row, refreshRows cuts the range back to the row itself.
    connect(lists, &MessageLists::messageChanged, this, [this](const QString& scope, int row) {
        if (scope == m_channelId)
            refreshRows(row, row + 1);
    });
    connect(lists, &MessageLists::messageRemoved, this, [this](const QString& scope, int row) {
        if (scope != m_channelId)
            return;
        beginRemoveRows({}, row, row);
        --m_count;
        endRemoveRows();
        // The row that followed the removed one now has this number and a new predecessor, so its
        // header or divider may change. After removal of the last row this does nothing.
        refreshRows(row, row);
        emit countChanged();
    });
    connect(&m_deps.unread, &UnreadStore::markersChanged, this, [this](const QString& channelId) {
        if (channelId == m_channelId)
            refreshAll({IsUnreadRole, DividerBeforeRole});
    });
    const CommunityStore* community = &m_deps.community;
    // Changes in servers other than the active one are ignored. The unread roles are in the list
    // because rebuilding the directory also reads the join time, which isUnread compares with.
    const auto serverChanged = [this](const QString& serverId) {
        if (serverId == m_deps.community.activeServerId()) {
            rebuildDirectory();
            refreshAll({SegmentsRole, ReplyTextRole, AccessibleTextRole, IsUnreadRole, DividerBeforeRole});
        }
    };
    connect(community, &CommunityStore::membersChanged, this, serverChanged);
    connect(community, &CommunityStore::rolesChanged, this, serverChanged);
    connect(community, &CommunityStore::activeServerIdChanged, this,
            [this, serverChanged] { serverChanged(m_deps.community.activeServerId()); });
    connect(&m_deps.i18n, &I18n::localeChanged, this, [this] {
        rebuildDirectory();
        // An empty role list tells the view that all roles may have changed. Times, deleted
        // replies and forward banners depend on the language as well as the directory.
        refreshAll({});
    });
    rebuildDirectory();
}

const QList<Message>& MessageListModel::rows() const {
    return m_deps.lists.messages(m_channelId);
}

void MessageListModel::setChannelId(const QString& channelId) {
    if (channelId == m_channelId)
        return;
    // Set before the reset, because rows() looks the list up by this id.
    m_channelId = channelId;
    resetRows();
    emit channelIdChanged();
}

// Views drop what they know of the rows between begin and end, so this is the one place where the
// count may jump to any size.
void MessageListModel::resetRows() {
    beginResetModel();
    m_count = int(rows().size());
    endResetModel();
    emit countChanged();
}

int MessageListModel::count() const {
    return m_count;
}

// Searches from the end, where recent messages are found soonest; -1 means the message is not in
// the list.
int MessageListModel::rowOfMessage(const QString& messageId) const {
    const QList<Message>& list = rows();
    for (qsizetype row = list.size() - 1; row >= 0; --row) {
        if (list[row].id == messageId)
            return int(row);
    }
    return -1;
}

int MessageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QHash<int, QByteArray> MessageListModel::roleNames() const {
    return {{MessageIdRole, "messageId"},
            {AuthorIdRole, "authorId"},
            {AuthorNameRole, "authorName"},
            {AuthorInitialRole, "authorInitial"},
            {AuthorAvatarUrlRole, "authorAvatarUrl"},
            {TimeTextRole, "timeText"},
            {ShowHeaderRole, "showHeader"},
            {IsOwnRole, "isOwn"},
            {IsUnreadRole, "isUnread"},
            {DividerBeforeRole, "dividerBefore"},
            {IsPinnedRole, "isPinned"},
            {HasReplyRole, "hasReply"},
            {ReplyAuthorRole, "replyAuthor"},
            {ReplyTextRole, "replyText"},
            {ReplyDeletedRole, "replyDeleted"},
            {ForwardTextRole, "forwardText"},
            {SegmentsRole, "segments"},
            {ShowTextRole, "showText"},
            {IsEditedRole, "isEdited"},
            {IsDeletedRole, "isDeleted"},
            {ReactionsRole, "reactions"},
            {AttachmentsRole, "attachments"},
            {AccessibleTextRole, "accessibleText"}};
}

// The first row and an out-of-range row answer true. Otherwise a header shows when the author
// changes, a time does not parse, or more than kGroupWindowMs lies between the two messages:
// 12:00:00 and 12:05:00 by one author share a header, a millisecond more and they do not. Only
// neighbours are compared, so a group as a whole can last longer than five minutes.
bool MessageListModel::showsHeader(int row) const {
    const QList<Message>& list = rows();
    if (row <= 0 || row >= list.size())
        return true;
    const Message& message = list[row];
    const Message& previous = list[row - 1];
    if (message.authorId != previous.authorId)
        return true;
    const std::optional<qint64> at = timeMs(message.createdAt);
    const std::optional<qint64> before = timeMs(previous.createdAt);
    return !at || !before || *at - *before > kGroupWindowMs;
}

// The user's own messages and those with an unreadable time never count as unread.
bool MessageListModel::isUnread(int row) const {
    const QList<Message>& list = rows();
    if (row < 0 || row >= list.size())
        return false;
    const Message& message = list[row];
    if (message.authorId == m_deps.userId())
        return false;
    const std::optional<qint64> at = timeMs(message.createdAt);
    if (!at)
        return false;
    // Messages up to and including the moment of joining are not unread. With no known join time
    // the test is skipped.
    if (const std::optional<qint64> joined = timeMs(m_joinedAt); joined && *at <= *joined)
        return false;
    // The first unread message is matched by id, since the time test below is strict and would
    // leave it out. That test finds the later ones; without a marker time, nothing else is unread.
    if (message.id == m_deps.unread.firstUnreadMessageId(m_channelId))
        return true;
    const std::optional<qint64> firstUnread = timeMs(m_deps.unread.firstUnreadAt(m_channelId));
    return firstUnread && *at > *firstUnread;
}

// True where a run of unread messages begins: the row is unread and has no unread row right before
// it.
bool MessageListModel::hasDividerBefore(int row) const {
    return isUnread(row) && (row == 0 || !isUnread(row - 1));
}

QVariantList MessageListModel::segmentsOf(const Message& message) const {
    QVariantList segments;
    for (const TextSegment& segment : splitMessageText(message.content, m_directory)) {
        segments.append(QVariantMap{{u"kind"_s, kindName(segment.kind)},
                                    {u"text"_s, segment.text},
                                    {u"target"_s, segment.target},
                                    {u"color"_s, segment.color}});
    }
    return segments;
}

QString MessageListModel::replyTextOf(const Message& message) const {
    if (!message.replyTo)
        return {};
    if (message.replyTo->isDeleted)
        return m_deps.i18n.translate(u"chat.deletedMessage"_s);
    return quotePreview(message.replyTo->content, m_directory, kReplyPreviewLength);
}

// Needs a valid row, as it does no range check; data has made one before calling. The result reads
// like "Ann, 14:05: hello, cat.png", or "Ann, 14:05: cat.png" when there is no text.
QString MessageListModel::accessibleTextOf(int row) const {
    const Message& message = rows()[row];
    QString text;
    for (const TextSegment& segment : splitMessageText(message.content, m_directory))
        text += segment.text;
    // Line breaks and repeated spaces collapse to single spaces, so that a message of blanks only
    // counts as empty in the loop below.
    text = text.simplified();
    for (const Attachment& attachment : message.attachments)
        text += (text.isEmpty() ? u""_s : u", "_s) + attachment.fileName;
    return message.authorDisplayName + u", "_s + data(index(row), TimeTextRole).toString() + u": "_s + text;
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const {
    const QList<Message>& list = rows();
    // Both limits matter: between a store change and the matching row signal the list can be
    // shorter than m_count, after a removal, or longer, after an insertion.
    if (!index.isValid() || index.row() >= qMin(qsizetype(m_count), list.size()))
        return {};
    const int row = index.row();
    const Message& m = list[row];
    switch (role) {
    case MessageIdRole:
        return m.id;
    case AuthorIdRole:
        return m.authorId;
    case AuthorNameRole:
        return m.authorDisplayName;
    case AuthorInitialRole:
        // An author without a name gets a question mark, so the initial is never empty.
        return m.authorDisplayName.isEmpty() ? u"?"_s : m.authorDisplayName.left(1).toUpper();
    case AuthorAvatarUrlRole:
        return m.authorAvatarUrl;
    case TimeTextRole: {
        const QDateTime time = QDateTime::fromString(m.createdAt, Qt::ISODateWithMs);
        if (!time.isValid())
            return QString();
        // The stored time is converted to the local time zone. The locale affects how the digits
        // are written, while the pattern stays at 24 hours.
        return QLocale(m_deps.i18n.formattingTag()).toString(time.toLocalTime().time(), u"HH:mm"_s);
    }
    case ShowHeaderRole:
        return showsHeader(row);
    case IsOwnRole:
        return m.authorId == m_deps.userId();
    case IsUnreadRole:
        return isUnread(row);
    case DividerBeforeRole:
        return hasDividerBefore(row);
    case IsPinnedRole:
        return !m.pinnedAt.isEmpty();
    case HasReplyRole:
        return m.replyTo.has_value();
    case ReplyAuthorRole:
        return m.replyTo ? m.replyTo->authorDisplayName : QString();
    case ReplyTextRole:
        return replyTextOf(m);
    case ReplyDeletedRole:
        return m.replyTo && m.replyTo->isDeleted;
    case ForwardTextRole:
        return m.forwardedFrom ? m_deps.i18n.translate(u"chat.forward.banner"_s,
                                                       {{u"channel"_s, m.forwardedFrom->channelName},
                                                        {u"author"_s, m.forwardedFrom->authorDisplayName}})
                               : QString();
    case SegmentsRole:
        return segmentsOf(m);
    case ShowTextRole: {
        const QString trimmed = m.content.trimmed();
        // Text that is nothing but the address of the link preview is hidden, as the preview
        // already stands for it. Any other word beside the link keeps the text visible.
        return !trimmed.isEmpty() && !(m.linkPreview && trimmed == m.linkPreview->url);
    }
    case IsEditedRole:
        return !m.editedAt.isEmpty();
    case IsDeletedRole:
        return m.isDeleted;
    case ReactionsRole: {
        QVariantList reactions;
        if (m.isDeleted)
            return reactions;
        for (const ReactionSummary& r : m.reactions) {
            if (r.count <= 0)
                continue;
            // A custom emoji named wave is shown as ":wave:", with its picture in imageUrl. When
            // there is nothing to show, the key takes its place.
            const QString shown = r.customEmoji ? u':' + r.customEmoji->name + u':' : r.unicodeEmoji;
            reactions.append(QVariantMap{{u"key"_s, r.key},
                                         {u"emoji"_s, shown.isEmpty() ? r.key : shown},
                                         {u"imageUrl"_s, r.customEmoji ? r.customEmoji->imageUrl : QString()},
                                         {u"count"_s, r.count},
                                         {u"mine"_s, r.reactedByCurrentUser}});
        }
        return reactions;
    }
    case AttachmentsRole: {
        QVariantList attachments;
        if (m.isDeleted)
            return attachments;
        for (const Attachment& a : m.attachments) {
            attachments.append(QVariantMap{{u"id"_s, a.id},
                                           {u"fileName"_s, a.fileName},
                                           {u"sizeText"_s, formatFileSize(a.sizeBytes)},
                                           {u"sizeBytes"_s, double(a.sizeBytes)},
                                           {u"contentType"_s, a.contentType},
                                           {u"isAudio"_s, a.contentType.startsWith("audio/"_L1)},
                                           {u"isImage"_s, a.isImage},
                                           {u"url"_s, a.url}});
        }
        return attachments;
    }
    case AccessibleTextRole:
        return accessibleTextOf(row);
    default:
        return {};
    }
}

// Only updates the cached values. Once rows are on screen, the caller must refresh the roles that
// use them.
void MessageListModel::rebuildDirectory() {
    const QString serverId = m_deps.community.activeServerId();
    m_directory = serverMentions(m_deps.community, serverId, m_deps.i18n);
    // Cleared first, so the join time of the previous server does not linger when the user is not
    // among the members of this one.
    m_joinedAt.clear();
    const QString userId = m_deps.userId();
    for (const MemberRecord& member : m_deps.community.members(serverId)) {
        if (member.userId == userId)
            m_joinedAt = member.joinedAt;
    }
}

// The range is inclusive and last may lie past the end, which lets callers name a neighbour
// without checking that it exists. An empty model gives last = -1 and emits nothing.
void MessageListModel::refreshRows(int first, int last, const QList<int>& roles) {
    last = qMin(last, count() - 1);
    if (first < 0 || first > last)
        return;
    emit dataChanged(index(first), index(last), roles);
}

void MessageListModel::refreshAll(const QList<int>& roles) {
    refreshRows(0, count() - 1, roles);
}

} // namespace zephrin
