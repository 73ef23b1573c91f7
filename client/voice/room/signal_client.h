#pragma once

#include "livekit_rtc.pb.h"
#include "voice/room_records.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <memory>

class QWebSocket;

namespace zephrin {

// The signalling connection of one room: a WebSocket carrying one protobuf message per binary
// frame, requests up and responses down. It opens with the join response, keeps itself alive with
// pings at the interval the server asks for, and closes itself when the server stops answering or
// sends something it cannot read.
class SignalClient : public QObject {
    Q_OBJECT

public:
    // Far above any real message (a join response of a crowded room is a few kilobytes).
    static constexpr qint64 kMaxMessageBytes = 1 << 20;
    static constexpr std::chrono::milliseconds kJoinTimeout{15'000};

    explicit SignalClient(QObject* parent = nullptr);
    ~SignalClient() override;

    // Opens `signalUrl` (see signalUrl()) and waits for the join response. Ends with an error when
    // the socket does not open, the first message is not a join response, or nothing arrives in
    // `timeout`. close() meanwhile ends it with RoomError::Kind::Aborted.
    QCoro::Task<RoomResult<livekit::JoinResponse>> connect(QUrl signalUrl,
                                                           std::chrono::milliseconds timeout = kJoinTimeout);

    bool isOpen() const { return m_joined; }
    // Sends a request; false when the connection is not open.
    bool send(const livekit::SignalRequest& request);
    // Tells the server the participant is leaving for good, then closes.
    void leave();
    // Closes without a word to the server (the server keeps the participant for a while, so a
    // resume can pick the session up).
    void close();

signals:
    // Every response after the join response, in order.
    void responseReceived(const livekit::SignalResponse& response);
    // The connection ended by itself (not through close() or leave()); `reason` is for logs.
    void lost(const QString& reason);

private:
    void onBinaryMessage(const QByteArray& message);
    void startPings(const livekit::JoinResponse& join);
    void sendPing();
    // Ends the connection for `reason`; `lost` follows unless the end was asked for.
    void fail(const QString& reason);
    void shutDown();

    std::unique_ptr<QWebSocket> m_socket;
    bool m_joined = false;
    bool m_closing = false;
    // The join under way: set by the first message or by the socket's end.
    std::function<void(RoomResult<livekit::JoinResponse>)> m_settleJoin;
    QTimer m_pingTimer;
    QTimer m_pongDeadline;
};

} // namespace zephrin
