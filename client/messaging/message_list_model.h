#pragma once

#include "messaging/message_text.h"

#include <QAbstractListModel>
#include <functional>

namespace zephrin {

class CommunityStore;
class I18n;
class MessageLists;
class UnreadStore;
struct Message;

// The rows of one channel's timeline over its list in the store. Store changes arrive row by
// row: a live message is one insertion, an edit one changed row (and its neighbour, whose
// grouping may follow it); only a replaced list resets.
class MessageListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(QString channelId READ channelId NOTIFY channelIdChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        MessageIdRole = Qt::UserRole + 1,
        AuthorIdRole,
        AuthorNameRole,
        AuthorInitialRole,
        AuthorAvatarUrlRole,
        TimeTextRole,
        ShowHeaderRole,
        IsOwnRole,
        IsUnreadRole,
        DividerBeforeRole,
        IsPinnedRole,
        HasReplyRole,
        ReplyAuthorRole,
        ReplyTextRole,
        ReplyDeletedRole,
        ForwardTextRole,
        SegmentsRole,
        ShowTextRole,
        IsEditedRole,
        IsDeletedRole,
        ReactionsRole,
        AttachmentsRole,
        AccessibleTextRole,
    };

    struct Dependencies {
        const MessageLists& lists;
        const UnreadStore& unread;
        const CommunityStore& community;
        const I18n& i18n;
        std::function<QString()> userId;
    };

    // Messages closer in time than this by the same author share one header.
    static constexpr qint64 kGroupWindowMs = 300'000;
    static constexpr qsizetype kReplyPreviewLength = 72;

    explicit MessageListModel(Dependencies deps, QObject* parent = nullptr);

    QString channelId() const { return m_channelId; }
    void setChannelId(const QString& channelId);
    int count() const;
    Q_INVOKABLE int rowOfMessage(const QString& messageId) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Row facts, also read by tests.
    bool showsHeader(int row) const;
    bool isUnread(int row) const;
    bool hasDividerBefore(int row) const;

signals:
    void channelIdChanged();
    void countChanged();

private:
    const QList<Message>& rows() const;
    QVariantList segmentsOf(const Message& message) const;
    QString replyTextOf(const Message& message) const;
    QString accessibleTextOf(int row) const;
    void resetRows();
    void rebuildDirectory();
    void refreshRows(int first, int last, const QList<int>& roles = {});
    void refreshAll(const QList<int>& roles);

    Dependencies m_deps;
    QString m_channelId;
    int m_count = 0;
    MentionDirectory m_directory;
    QString m_joinedAt; // the user's in the server on screen
};

} // namespace zephrin
