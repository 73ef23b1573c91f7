/*
 * Wraps a RealtimeStage in an in-place GStreamer transform, which hands it each buffer's samples
 * on the streaming thread. The stage is borrowed through an atomic pointer that attachDenoiseStage
 * may swap from another thread while audio flows. A count of calls in progress ties the two sides
 * together, so a swap returns only when no call can still hold the old pointer.
 */
#include "voice/denoise/denoise_element.h"

#include "voice/denoise/realtime_stage.h"

#include <atomic>
#include <gst/base/gstbasetransform.h>
#include <gst/gst.h>
#include <new>
#include <thread>

namespace {

// GObject casts one address between parent and derived type, so the parent must stay the first
// member.
struct ZephrinDenoise {
    GstBaseTransform parent;
    std::atomic<zephrin::RealtimeStage*> stage;
    // Streaming calls inside the stage; detaching waits for it to fall to zero.
    std::atomic<int> inside;
};

struct ZephrinDenoiseClass {
    GstBaseTransformClass parent_class;
};

#define AUDIO_CAPS                                                                                           \
    "audio/x-raw, format=(string)F32LE, rate=(int)48000, channels=(int)1, layout=(string)interleaved"

G_DEFINE_TYPE(ZephrinDenoise, zephrin_denoise, GST_TYPE_BASE_TRANSFORM)

GstFlowReturn zephrin_denoise_transform_ip(GstBaseTransform* base, GstBuffer* buffer) {
    auto* self = reinterpret_cast<ZephrinDenoise*>(base);
    // Announce first, then look: a detach that swapped the stage out either sees us inside or we
    // see its null.
    self->inside.fetch_add(1);
    // The count and this pointer rely on the default sequentially consistent order; with weaker
    // ordering a detach could read zero while this load still returned the old stage.
    if (zephrin::RealtimeStage* stage = self->stage.load()) {
        GstMapInfo map;
        if (gst_buffer_map(buffer, &map, GST_MAP_READWRITE)) {
            auto* samples = reinterpret_cast<float*>(map.data);
            // The map size is in bytes, so 1920 bytes make 480 samples. Input and output are the
            // same memory.
            stage->process(samples, samples, map.size / sizeof(float));
            gst_buffer_unmap(buffer, &map);
        }
    }
    // Reached with no stage and after a failed map too; a missed decrement would leave
    // attachDenoiseStage spinning forever.
    self->inside.fetch_sub(1);
    return GST_FLOW_OK;
}

void zephrin_denoise_finalize(GObject* object) {
    auto* self = reinterpret_cast<ZephrinDenoise*>(object);
    self->stage.~atomic();
    self->inside.~atomic();
    G_OBJECT_CLASS(zephrin_denoise_parent_class)->finalize(object);
}

void zephrin_denoise_class_init(ZephrinDenoiseClass* klass) {
    auto* elementClass = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(elementClass, "Zephrin noise suppression", "Filter/Effect/Audio",
                                          "Denoises the microphone with RNNoise off the streaming thread",
                                          "Zephrin");
    gst_element_class_add_pad_template(
        elementClass,
        gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, gst_caps_from_string(AUDIO_CAPS)));
    gst_element_class_add_pad_template(elementClass, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS,
                                                                          gst_caps_from_string(AUDIO_CAPS)));
    auto* transformClass = GST_BASE_TRANSFORM_CLASS(klass);
    transformClass->transform_ip = zephrin_denoise_transform_ip;
    // In passthrough the base class would hand buffers on without calling transform_ip, and input
    // and output caps are the same here.
    transformClass->passthrough_on_same_caps = FALSE;
    transformClass->transform_ip_on_passthrough = FALSE;
    G_OBJECT_CLASS(klass)->finalize = zephrin_denoise_finalize;
}

void zephrin_denoise_init(ZephrinDenoise* self) {
    // GObject allocates the instance without running C++ constructors, so the atomics are built in
    // place here and destroyed by hand in finalize.
    new (&self->stage) std::atomic<zephrin::RealtimeStage*>(nullptr);
    new (&self->inside) std::atomic<int>(0);
    gst_base_transform_set_in_place(GST_BASE_TRANSFORM(self), TRUE);
}

} // namespace

namespace zephrin {

GstElement* createDenoiseElement() {
    return GST_ELEMENT(g_object_new(zephrin_denoise_get_type(), nullptr));
}

void attachDenoiseStage(GstElement* element, RealtimeStage* stage) {
    auto* self = reinterpret_cast<ZephrinDenoise*>(element);
    // Store before waiting: the other way round, a call could enter after the count was seen at
    // zero and still pick up the old stage.
    self->stage.store(stage);
    // At most one buffer's worth of stage work; the streaming thread never blocks on us.
    while (self->inside.load() != 0) {
        std::this_thread::yield();
    }
}

} // namespace zephrin
