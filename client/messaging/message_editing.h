#pragma once

#include "core/flow_epoch.h"
#include "messaging/mention_editor.h"
#include "messaging/message.h"

#include <QCoroTask>
#include <QObject>

namespace zephrin {

class ChannelMessageStore;
class I18n;
class MessageApi;

// Editing one of the user's own messages in place: a mention editor on the stored content;
// Enter saves (nothing is sent when nothing changed), Escape puts the stored content back and
// closes it.
class MessageEditing : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString messageId READ messageId NOTIFY messageIdChanged)
    Q_PROPERTY(zephrin::MentionEditor* editor READ editor CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    struct Dependencies {
        MessageApi& api;
        ChannelMessageStore& store;
        const I18n& i18n;
        std::function<QString()> userId;
        std::function<MentionEditor::Context()> mentionContext;
    };

    explicit MessageEditing(Dependencies deps, QObject* parent = nullptr);

    QString messageId() const { return m_message ? m_message->id : QString(); }
    MentionEditor* editor() const { return m_editor; }
    bool busy() const { return m_busy; }

    // Opens the editor on a message of the channel; only the user's own, not deleted ones.
    Q_INVOKABLE bool begin(const QString& channelId, const QString& messageId);
    // The newest own message of the channel (Up in an empty composer).
    Q_INVOKABLE bool beginLastOwn(const QString& channelId);
    Q_INVOKABLE void save() { saveEdit(); }
    QCoro::Task<> saveEdit();
    Q_INVOKABLE void cancel();
    // Enter, Escape and the suggestion keys of the editor's text area; true when used.
    Q_INVOKABLE bool keyPressed(int key, int modifiers);
    // Sign-out or a channel switch: the editor closes, an answer on its way is dropped.
    void reset();

signals:
    void messageIdChanged();
    void busyChanged();
    void failed(const QString& message);
    // The editor's text area takes the focus (opened) or gives it back to the composer (closed).
    void opened();
    void closed();

private:
    void close();
    void setBusy(bool busy);

    Dependencies m_deps;
    MentionEditor* m_editor;
    FlowEpoch m_flows;
    std::optional<Message> m_message;
    bool m_busy = false;
};

} // namespace zephrin
