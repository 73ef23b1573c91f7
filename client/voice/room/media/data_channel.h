#pragma once

#include "voice/room/media/media_types.h"
#include "voice/room/media/thread_relay.h"

#include <QByteArray>
#include <QObject>
#include <memory>
#include <optional>

typedef struct _GstWebRTCDataChannel GstWebRTCDataChannel;

namespace zephrin {

struct DataChannelOptions {
    QString label;
    bool ordered = true;
    // Unset: reliable. 0 and up: lossy, resent at most this often.
    std::optional<int> maxRetransmits;
};

// One SCTP data channel of a peer connection, ours or opened by the remote side. Its events come
// from GStreamer threads and are re-emitted on the owner's thread.
class DataChannel : public QObject {
    Q_OBJECT

public:
    enum class State { Connecting, Open, Closing, Closed };

    // Takes a reference to `channel`.
    DataChannel(GstWebRTCDataChannel* channel, QObject* parent = nullptr);
    ~DataChannel() override;

    QString label() const { return m_label; }
    State state() const { return m_state; }
    // Binary messages; an error when the channel is not open.
    MediaStatus send(const QByteArray& message);
    void close();

signals:
    void opened();
    void closed();
    // Text messages arrive as their UTF-8 bytes.
    void messageReceived(const QByteArray& message);
    void failed(const QString& message);

private:
    // webrtcbin's callbacks, on GStreamer threads.
    struct Callbacks;

    GstWebRTCDataChannel* m_channel;
    QString m_label;
    State m_state = State::Connecting;
    std::shared_ptr<ThreadRelay<DataChannel>> m_relay;
};

} // namespace zephrin
