#pragma once

#include <QObject>
#include <QVariantMap>

namespace zephrin {

// Which workspace the main page shows and what is selected in the social space.
class WorkspaceStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString activeWorkspace READ activeWorkspace WRITE setActiveWorkspace NOTIFY changed)
    Q_PROPERTY(QString selectedFriendId READ selectedFriendId NOTIFY changed)
    Q_PROPERTY(QString selectedConversationId READ selectedConversationId NOTIFY changed)
    Q_PROPERTY(QVariantMap selectedDirectContact READ selectedDirectContact NOTIFY changed)

public:
    static inline const QString Server = QStringLiteral("server");
    static inline const QString Friends = QStringLiteral("friends");

    explicit WorkspaceStore(QObject* parent = nullptr)
        : QObject(parent) {}

    QString activeWorkspace() const { return m_activeWorkspace; }
    QString selectedFriendId() const { return m_selectedFriendId; }
    QString selectedConversationId() const { return m_selectedConversationId; }
    // Null map when none; a contact has at least `userId`, maybe `directConversationId`.
    QVariantMap selectedDirectContact() const { return m_selectedDirectContact; }

    // Anything but "friends" means the server workspace.
    Q_INVOKABLE void setActiveWorkspace(const QString& workspace);
    // Each of these selects one thing in the social space and clears the other two.
    Q_INVOKABLE void setSelectedFriendId(const QString& friendId);
    Q_INVOKABLE void setSelectedConversationId(const QString& conversationId);
    Q_INVOKABLE void setSelectedDirectContact(const QVariantMap& contact);
    // A direct conversation created for the draft contact becomes the selection.
    void updateSelectedDirectConversationId(const QString& userId, const QString& conversationId);
    void reset();

signals:
    void changed();

private:
    void select(QString friendId, QString conversationId, QVariantMap contact);

    QString m_activeWorkspace = Server;
    QString m_selectedFriendId;
    QString m_selectedConversationId;
    QVariantMap m_selectedDirectContact;
};

} // namespace zephrin
