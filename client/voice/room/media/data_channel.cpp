#include "voice/room/media/data_channel.h"

#include "core/logging.h"
#include "voice/room/media/gst_helpers.h"

#include <gst/webrtc/webrtc.h>

namespace zephrin {

using namespace Qt::StringLiterals;

namespace {

using Relay = ThreadRelay<DataChannel>;

Relay& relayOf(gpointer data) {
    return **static_cast<std::shared_ptr<Relay>*>(data);
}

template <typename Callback>
void connectRelayed(GstWebRTCDataChannel* channel, const char* signal, Callback callback,
                    const std::shared_ptr<Relay>& relay) {
    g_signal_connect_data(
        channel, signal, G_CALLBACK(callback), new std::shared_ptr<Relay>(relay),
        [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Relay>*>(data); },
        GConnectFlags(0));
}

} // namespace

struct DataChannel::Callbacks {
    static void onOpen(GstWebRTCDataChannel*, gpointer data) {
        relayOf(data).post([](DataChannel& self) {
            if (self.m_state == State::Connecting) {
                self.m_state = State::Open;
                emit self.opened();
            }
        });
    }

    static void onClose(GstWebRTCDataChannel*, gpointer data) {
        relayOf(data).post([](DataChannel& self) {
            if (self.m_state != State::Closed) {
                self.m_state = State::Closed;
                emit self.closed();
            }
        });
    }

    static void onError(GstWebRTCDataChannel*, GError* error, gpointer data) {
        const QString message = error ? QString::fromUtf8(error->message) : u"data channel error"_s;
        relayOf(data).post([message](DataChannel& self) {
            qCWarning(lcVoice) << "media: data channel" << self.m_label << message;
            emit self.failed(message);
        });
    }

    static void onData(GstWebRTCDataChannel*, GBytes* bytes, gpointer data) {
        gsize size = 0;
        const auto* content = static_cast<const char*>(bytes ? g_bytes_get_data(bytes, &size) : nullptr);
        QByteArray message(content, qsizetype(size));
        relayOf(data).post([message](DataChannel& self) { emit self.messageReceived(message); });
    }

    static void onText(GstWebRTCDataChannel*, const gchar* text, gpointer data) {
        QByteArray message(text);
        relayOf(data).post([message](DataChannel& self) { emit self.messageReceived(message); });
    }
};

DataChannel::DataChannel(GstWebRTCDataChannel* channel, QObject* parent)
    : QObject(parent)
    , m_channel(static_cast<GstWebRTCDataChannel*>(g_object_ref(channel)))
    , m_relay(std::make_shared<Relay>(this)) {
    gchar* label = nullptr;
    GstWebRTCDataChannelState state = GST_WEBRTC_DATA_CHANNEL_STATE_CONNECTING;
    g_object_get(channel, "label", &label, "ready-state", &state, nullptr);
    m_label = QString::fromUtf8(label);
    g_free(label);
    if (state == GST_WEBRTC_DATA_CHANNEL_STATE_OPEN) {
        m_state = State::Open; // a remote channel may be open before we see it
    }
    connectRelayed(channel, "on-open", &Callbacks::onOpen, m_relay);
    connectRelayed(channel, "on-close", &Callbacks::onClose, m_relay);
    connectRelayed(channel, "on-error", &Callbacks::onError, m_relay);
    connectRelayed(channel, "on-message-data", &Callbacks::onData, m_relay);
    connectRelayed(channel, "on-message-string", &Callbacks::onText, m_relay);
}

DataChannel::~DataChannel() {
    m_relay->detach();
    for (gpointer handler :
         {reinterpret_cast<gpointer>(&Callbacks::onOpen), reinterpret_cast<gpointer>(&Callbacks::onClose),
          reinterpret_cast<gpointer>(&Callbacks::onError), reinterpret_cast<gpointer>(&Callbacks::onData),
          reinterpret_cast<gpointer>(&Callbacks::onText)}) {
        g_signal_handlers_disconnect_matched(m_channel, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, handler, nullptr);
    }
    g_object_unref(m_channel);
}

MediaStatus DataChannel::send(const QByteArray& message) {
    if (m_state != State::Open) {
        return MediaError{u"the data channel \"%1\" is not open"_s.arg(m_label)};
    }
    GBytes* bytes = g_bytes_new(message.constData(), gsize(message.size()));
    GError* error = nullptr;
    const gboolean sent = gst_webrtc_data_channel_send_data_full(m_channel, bytes, &error);
    g_bytes_unref(bytes);
    if (!sent) {
        return MediaError{takeErrorText(error)};
    }
    return {};
}

void DataChannel::close() {
    if (m_state == State::Open || m_state == State::Connecting) {
        m_state = State::Closing;
        gst_webrtc_data_channel_close(m_channel);
    }
}

} // namespace zephrin
