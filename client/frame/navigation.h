#pragma once

#include <QObject>
#include <QVariantMap>
#include <functional>

namespace zephrin {

class ChannelReadMarker;
class CommunityStore;
class ConversationIndex;
class SettingsDialog;
class UnreadStore;
class WorkspaceStore;

// Moving around the main page: channels, the social space, direct messages, servers and the
// settings. Views call these instead of changing the stores themselves.
class Navigation : public QObject {
    Q_OBJECT
    // The channel the centre of the server workspace is about: the selected channel, else the
    // active text channel; an empty map when neither exists. Keys: id, name, type, topic.
    Q_PROPERTY(QVariantMap shownChannel READ shownChannel NOTIFY shownChannelChanged)
    // The topic of the active server's first text channel that has one; null when none has.
    Q_PROPERTY(QString serverFocusTopic READ serverFocusTopic NOTIFY shownChannelChanged)

public:
    struct Dependencies {
        CommunityStore& community;
        UnreadStore& unread;
        WorkspaceStore& workspace;
        const ConversationIndex& conversations;
        SettingsDialog& settings;
        ChannelReadMarker& readMarker;
        std::function<void(const QString& serverId)> openServer;
    };

    explicit Navigation(Dependencies deps, QObject* parent = nullptr);

    QVariantMap shownChannel() const;
    QString serverFocusTopic() const;

    // A voice channel is shown (and joined); a text channel is read and becomes the active one.
    Q_INVOKABLE void selectChannel(const QString& channelId);
    // The social space, at the newest conversation when nothing is selected there.
    Q_INVOKABLE void openHome();
    // The social space at a person's direct conversation, or the person as a draft contact.
    // `person` holds `userId` and maybe `directConversationId`.
    Q_INVOKABLE void openDirectMessage(const QVariantMap& person);
    Q_INVOKABLE void openSettings(const QString& tab = QStringLiteral("audio"));
    Q_INVOKABLE void openServer(const QString& serverId);

signals:
    void shownChannelChanged();
    // The voice session joins the channel's room once voice exists.
    void voiceJoinRequested(const QString& channelId);

private:
    Dependencies m_deps;
};

} // namespace zephrin
