#pragma once

#include <QByteArray>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>
#include <memory>

// An HTTP reply kept open until there is something to answer (long polling). The client may
// hang up first; then answering does nothing.
class HeldReply {
public:
    explicit HeldReply(QHttpServerResponder&& responder)
        : m_socket(responder.socket())
        , m_responder(std::make_unique<QHttpServerResponder>(std::move(responder))) {}

    bool isOpen() const {
        return m_responder && m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
    }

    void answer(int status, const QByteArray& body = {}, const QByteArray& contentType = "text/plain") {
        if (!isOpen())
            return;
        const auto code = static_cast<QHttpServerResponder::StatusCode>(status);
        if (body.isEmpty() && status == 204)
            m_responder->write(code);
        else
            m_responder->write(body, contentType, code);
        m_responder.reset();
    }

    // Hangs up without an answer, as a broken network would.
    void abort() {
        if (m_socket)
            m_socket->abort();
        m_responder.reset();
    }

private:
    QPointer<QTcpSocket> m_socket;
    std::unique_ptr<QHttpServerResponder> m_responder;
};
