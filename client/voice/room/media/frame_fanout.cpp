#include "voice/room/media/frame_fanout.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

namespace zephrin {

class FrameFanout::Tap : public AudioLevelTap {
public:
    Tap(std::shared_ptr<FrameFanout> fanout, std::uint64_t id)
        : m_fanout(std::move(fanout))
        , m_id(id) {}
    ~Tap() override { m_fanout->detach(m_id); }

private:
    std::shared_ptr<FrameFanout> m_fanout;
    std::uint64_t m_id;
};

void FrameFanout::feed(std::span<const float> samples) {
    m_pending.insert(m_pending.end(), samples.begin(), samples.end());
    std::size_t used = 0;
    while (m_pending.size() - used >= std::size_t(kLevelFrameSamples)) {
        const std::span<const float> frame(m_pending.data() + used, kLevelFrameSamples);
        std::lock_guard lock(m_sinksMutex);
        for (const auto& [id, sink] : m_sinks) {
            sink(frame);
        }
        used += kLevelFrameSamples;
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(used));
}

std::unique_ptr<AudioLevelTap> FrameFanout::attach(AudioFrameSink sink) {
    std::lock_guard lock(m_sinksMutex);
    const std::uint64_t id = m_nextId++;
    m_sinks.emplace_back(id, std::move(sink));
    return std::make_unique<Tap>(shared_from_this(), id);
}

void FrameFanout::detach(std::uint64_t id) {
    std::lock_guard lock(m_sinksMutex);
    std::erase_if(m_sinks, [id](const auto& entry) { return entry.first == id; });
}

namespace {

GstFlowReturn deliverSample(GstAppSink* appSink, gpointer data) {
    GstSample* sample = gst_app_sink_pull_sample(appSink);
    if (!sample) {
        return GST_FLOW_OK;
    }
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const auto* samples = reinterpret_cast<const float*>(map.data);
        (*static_cast<std::shared_ptr<FrameFanout>*>(data))->feed({samples, map.size / sizeof(float)});
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

GstElement* makeOrNull(const char* factory, GstElement* bin) {
    GstElement* element = gst_element_factory_make(factory, nullptr);
    if (element) {
        gst_bin_add(GST_BIN(bin), element);
    }
    return element;
}

} // namespace

GstElement* makeFrameFanoutBin(const std::shared_ptr<FrameFanout>& fanout, bool clockSynced) {
    GstElement* bin = gst_bin_new(nullptr);
    GstElement* queue = makeOrNull("queue", bin);
    GstElement* convert = makeOrNull("audioconvert", bin);
    GstElement* resample = makeOrNull("audioresample", bin);
    GstElement* sink = makeOrNull("appsink", bin);
    if (!queue || !convert || !resample || !sink) {
        gst_object_unref(bin);
        return nullptr;
    }
    if (!clockSynced) {
        // A tap never holds up the media: when its reader falls behind, old audio goes.
        g_object_set(queue, "leaky", 2 /* downstream */, "max-size-buffers", 0u, "max-size-bytes", 0u,
                     "max-size-time", guint64(200 * GST_MSECOND), nullptr);
    }
    GstCaps* caps = gst_caps_from_string("audio/x-raw,format=F32LE,layout=interleaved,rate=48000,channels=1");
    g_object_set(sink, "caps", caps, "sync", gboolean(clockSynced), "async", FALSE, "max-buffers", 8u, "drop",
                 !clockSynced, nullptr);
    gst_caps_unref(caps);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &deliverSample;
    gst_app_sink_set_callbacks(
        GST_APP_SINK(sink), &callbacks, new std::shared_ptr<FrameFanout>(fanout),
        [](gpointer data) { delete static_cast<std::shared_ptr<FrameFanout>*>(data); });
    gst_element_link_many(queue, convert, resample, sink, nullptr);

    GstPad* target = gst_element_get_static_pad(queue, "sink");
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", target));
    gst_object_unref(target);
    return bin;
}

} // namespace zephrin
