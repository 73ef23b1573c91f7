#pragma once

#include "core/flow_epoch.h"
#include "messaging/command_picker.h"
#include "messaging/mention_editor.h"
#include "messaging/message.h"
#include "messaging/pending_attachments.h"
#include "messaging/typing_throttle.h"
#include "messaging/voice_recorder.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>

namespace zephrin {

class ChannelMessageStore;
class ConnectionStore;
class I18n;
class LocalStorage;
class MessageApi;
class UploadSession;

// The input under the open channel: its draft with mentions, the files to attach, the reply bar,
// sending, the typing signal and the typing line. Drafts are kept per channel and stored for the signed-in user, so
// typed text survives a channel switch, a failed send and a crash; a draft is only dropped once
// the service has taken the message.
class Composer : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString channelId READ channelId WRITE setChannelId NOTIFY channelIdChanged)
    Q_PROPERTY(zephrin::MentionEditor* editor READ editor CONSTANT)
    Q_PROPERTY(zephrin::PendingAttachmentList* attachments READ attachments CONSTANT)
    Q_PROPERTY(zephrin::CommandPicker* commands READ commands CONSTANT)
    Q_PROPERTY(zephrin::VoiceRecorder* recorder READ recorder CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY canSendChanged)
    // The user may send in this channel; without it the composer shows why and keeps the draft.
    Q_PROPERTY(bool mayWrite READ mayWrite NOTIFY canSendChanged)
    Q_PROPERTY(bool replying READ replying NOTIFY replyChanged)
    Q_PROPERTY(QString replyAuthor READ replyAuthor NOTIFY replyChanged)
    Q_PROPERTY(QString replyPreview READ replyPreview NOTIFY replyChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY failureChanged)
    Q_PROPERTY(QString typingText READ typingText NOTIFY typingChanged)

public:
    struct Dependencies {
        MessageApi& api;
        UploadSession& uploads;
        ChannelMessageStore& store;
        const ConnectionStore& connection;
        LocalStorage& storage;
        const I18n& i18n;
        std::function<QString()> userId;
        // Tells the channel that the user is typing (the hub's StartTyping).
        std::function<void(const QString& channelId)> sendTyping;
        std::function<MentionEditor::Context()> mentionContext;
        std::function<CommandPicker::Context()> commandContext;
        // Whether the user may send messages in a channel.
        std::function<bool(const QString& channelId)> maySend;
        // Where voice messages are recorded before they are sent; none: no recording.
        QString voiceFolder = {};
    };

    static constexpr int kTypingThrottleMs = 2000;
    static constexpr int kDraftSaveDelayMs = 300;
    static constexpr qsizetype kReplyPreviewLength = 80;

    explicit Composer(Dependencies deps, QObject* parent = nullptr);
    ~Composer() override;

    QString channelId() const { return m_channelId; }
    // The view shows this channel now: the previous channel keeps its draft, loses its reply.
    void setChannelId(const QString& channelId);
    MentionEditor* editor() const { return m_editor; }
    // The files going with the next message of the open channel.
    PendingAttachmentList* attachments() const { return m_attachments; }
    CommandPicker* commands() const { return m_commands; }
    VoiceRecorder* recorder() const { return m_recorder; }
    bool busy() const { return m_inFlight > 0; }
    bool canSend() const;
    bool mayWrite() const;
    // The channel's permissions changed.
    void refreshPermissions() { emit canSendChanged(); }
    bool replying() const;
    QString replyAuthor() const;
    QString replyPreview() const;
    QString failure() const { return m_failure; }
    QString typingText() const;
    // The stored draft of a channel, encoded.
    QString draftOf(const QString& channelId) const { return m_drafts.value(channelId); }

    // Keys of the text area that open suggestions (commands first, then "@") may take; true when
    // one was used.
    Q_INVOKABLE bool keyPressed(int key);
    // Enter, the send button, or Retry after a failure.
    Q_INVOKABLE void send() { sendDraft(); }
    QCoro::Task<> sendDraft();
    Q_INVOKABLE void clearReply();
    // The GIF button: no GIF service is configured in this build, so it says the picker is coming.
    Q_INVOKABLE void openGifPicker();

    // Writes pending drafts now (channel switch, hide, quit).
    Q_INVOKABLE void saveDrafts();
    // Sign-out: sends in flight are forgotten; `forgetStored` also removes the stored drafts
    // (an explicit sign-out, not a session that ended on its own).
    void reset(bool forgetStored);

signals:
    void channelIdChanged();
    void busyChanged();
    void canSendChanged();
    void replyChanged();
    void failureChanged();
    void typingChanged();
    // A send failed; the text for the toast.
    void sendFailed(const QString& message);
    // An information toast.
    void notice(const QString& message);
    // The text area takes the focus back (after sending).
    void focusRequested();

private:
    void onEdited();
    void loadStoredDrafts();
    void scheduleSave();
    void setFailure(const QString& failure);
    void setInFlight(int inFlight);
    // Uploads what has no object key yet, in list order; nothing when one failed (it says why).
    QCoro::Task<std::optional<QList<AttachmentReference>>> uploadAttachments(QString channelId,
                                                                             QList<PendingAttachment> items);
    void keepFailedSend(const QString& channelId, const QString& encoded, const QString& message);
    QCoro::Task<> runCommand(QString channelId, CommandRecord command, QString rawInput, QString encoded);
    // The service took what was sent: the draft, the reply, the files and the chosen command go.
    void clearSent(const QString& channelId);

    Dependencies m_deps;
    MentionEditor* m_editor;
    PendingAttachmentList* m_attachments;
    CommandPicker* m_commands;
    VoiceRecorder* m_recorder;
    FlowEpoch m_flows;
    QString m_channelId;
    QHash<QString, QString> m_drafts; // channel id → encoded draft
    QString m_draftsUserId;
    QTimer m_saveTimer;
    QElapsedTimer m_clock;
    TypingThrottle m_typing{kTypingThrottleMs};
    int m_inFlight = 0;
    bool m_restoring = false;
    QString m_failure;
};

} // namespace zephrin
