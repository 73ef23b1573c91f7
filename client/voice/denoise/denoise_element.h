#pragma once

typedef struct _GstElement GstElement;

namespace zephrin {

class RealtimeStage;

// An in-place GStreamer element that runs a real-time stage over each buffer on the streaming
// thread: 48 kHz mono 32-bit float in, the same out, with the stage's delay. Without a stage it
// passes audio through untouched.
GstElement* createDenoiseElement();

// Points the element at `stage`, or at none. When it returns, the streaming thread has left the
// previous stage, which may then be freed; the streaming thread itself never waits for this.
void attachDenoiseStage(GstElement* element, RealtimeStage* stage);

} // namespace zephrin
