#pragma once

#include "core/result.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>
#include <variant>

// The JSON hub protocol: each message is a JSON object followed by the record separator 0x1E.
namespace zephrin::hubProtocol {

inline constexpr char kRecordSeparator = '\x1e';
// A message larger than this closes the connection; nothing the service sends comes near it.
inline constexpr qsizetype kDefaultMaxMessageBytes = 1024 * 1024;

enum class MessageType { Invocation = 1, StreamItem = 2, Completion = 3, Ping = 6, Close = 7 };

struct Invocation {
    std::optional<QString> invocationId; // none: the sender expects no completion
    QString target;
    QJsonArray arguments;
};
struct StreamItem {
    QString invocationId;
    QJsonValue item;
};
struct Completion {
    QString invocationId;
    QJsonValue result; // undefined when the method returned nothing
    std::optional<QString> error;
};
struct Ping {};
// A type this client does not know (a newer protocol's, or one only servers receive).
struct Unknown {
    int type = 0;
};
struct Close {
    std::optional<QString> error;
    bool allowReconnect = false;
};
using Message = std::variant<Invocation, StreamItem, Completion, Ping, Close, Unknown>;

// One message's JSON text (without its separator), or why it is not a valid message.
Result<Message, QString> parseMessage(QByteArrayView text);

// The handshake answer: nothing when accepted, else the reason.
std::optional<QString> parseHandshakeResponse(QByteArrayView text);

QByteArray handshakeRequest();
QByteArray encodeInvocation(const std::optional<QString>& invocationId, const QString& target,
                            const QJsonArray& arguments);
QByteArray encodePing();
QByteArray encodeClose();

// Cuts a byte stream into messages. Transports may deliver several messages, or part of one,
// per chunk.
class FrameReader {
public:
    explicit FrameReader(qsizetype maxMessageBytes = kDefaultMaxMessageBytes)
        : m_maxMessageBytes(maxMessageBytes) {}

    // The complete messages in `data` and what came before it, or why the stream is unusable.
    Result<QList<QByteArray>, QString> feed(QByteArrayView data);
    void reset() { m_partial.clear(); }

private:
    qsizetype m_maxMessageBytes;
    QByteArray m_partial;
};

} // namespace zephrin::hubProtocol
