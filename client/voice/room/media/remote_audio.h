#pragma once

#include "voice/room/media/frame_fanout.h"
#include "voice/room/media/media_types.h"

#include <memory>

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;

namespace zephrin {

// What plays one remote audio stream: depayloader and decoder, a level tap, the stream's own
// volume, and a pad on the peer connection's mixer.
class RemoteAudioBranch {
public:
    // Runs on the streaming thread that announced `source` (a webrtcbin src pad), so that the
    // pad is linked before its first packet; an error leaves nothing behind.
    static MediaResult<std::unique_ptr<RemoteAudioBranch>> build(GstElement* pipeline, GstPad* source,
                                                                 GstElement* mixer);
    // Keeps the elements in the pipeline (the pipeline's end takes them); remove() takes them out.
    ~RemoteAudioBranch();

    // 0 silences, 1 is as received, up to 2 amplifies.
    void setVolume(double volume);
    double volume() const;
    // The decoded audio before the volume, so that speaking shows whatever the volume.
    std::unique_ptr<AudioLevelTap> tapLevels(AudioFrameSink sink);
    // Takes the branch out of the running pipeline once its source pad has gone.
    void remove();

private:
    RemoteAudioBranch() = default;

    GstElement* m_pipeline = nullptr;
    GstElement* m_bin = nullptr;
    GstElement* m_volume = nullptr;
    GstElement* m_mixer = nullptr;
    GstPad* m_mixerPad = nullptr;
    std::shared_ptr<FrameFanout> m_levels = std::make_shared<FrameFanout>();
};

// Clamps to what a remote volume may be: 0 to 2, and 1 for anything that is not a number.
double remoteVolumeInRange(double volume);

} // namespace zephrin
