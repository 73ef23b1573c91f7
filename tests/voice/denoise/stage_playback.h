#pragma once

#include <QString>
#include <QStringList>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zephrin::testing {

inline constexpr std::size_t kFrame = 480;

// Block lengths the stage is run with: a sample at a time, the usual 128, a whole frame, and
// more than two frames at once.
inline constexpr int kBlockLengths[] = {1, 128, 480, 1000};

// The "block" column with a row per block length.
inline void addBlockLengthRows() {
    QTest::addColumn<int>("block");
    for (int block : kBlockLengths) {
        QTest::addRow("blocks of %d", block) << block;
    }
}

// A frame as it played: where it started in the output and whether denoised.
struct PlayedFrame {
    std::uint64_t id = 0;
    std::size_t start = 0;
    bool denoised = false;

    bool operator==(const PlayedFrame&) const = default;
};

// "id:D@start" (denoised) or "id:U@start" per frame: readable in a failed comparison.
inline QString describe(const std::vector<PlayedFrame>& frames) {
    QStringList parts;
    for (const PlayedFrame& frame : frames) {
        parts << QStringLiteral("%1:%2@%3").arg(frame.id).arg(frame.denoised ? 'D' : 'U').arg(frame.start);
    }
    return parts.join(' ');
}

inline std::size_t roundUp(std::size_t value, std::size_t step) {
    return (value + step - 1) / step * step;
}

// What became of a frame at the worker: the output position from which its denoised version is
// back (none: never, or with an error), or not lent at all.
struct FrameFate {
    std::optional<std::size_t> denoisedFrom;
    bool lent = true;
};

// The stage's timing rules as arithmetic over output positions. Frame n is cut when input sample
// 480(n+1)−1 arrives and may start once frame n−1 has played: denoised from where its denoised
// version is back, else unprocessed once frames n+1 and n+2 are cut (from position 480(n+3)), or
// at once (from 480(n+1)) when it was never lent. Only frames that start within `length` count.
inline std::vector<PlayedFrame> expectedPlayback(const std::vector<FrameFate>& fates, std::size_t length) {
    std::vector<PlayedFrame> played;
    std::size_t free = 0;
    for (std::size_t n = 0; n < fates.size(); ++n) {
        const FrameFate& fate = fates[n];
        const std::size_t unprocessedFrom = fate.lent ? kFrame * (n + 3) : kFrame * (n + 1);
        std::size_t start = std::max(free, unprocessedFrom);
        bool denoised = false;
        if (fate.lent && fate.denoisedFrom && std::max(free, *fate.denoisedFrom) <= start) {
            start = std::max(free, *fate.denoisedFrom);
            denoised = true;
        }
        if (start >= length) {
            break;
        }
        played.push_back({n, start, denoised});
        free = start + kFrame;
    }
    return played;
}

// Input sample s carries the value s + 1 and the worker denoises by negating: an output sample
// tells which input sample it is and whether it was denoised; 0 is silence.
inline std::vector<float> taggedInput(std::size_t length) {
    std::vector<float> input(length);
    for (std::size_t s = 0; s < length; ++s) {
        input[s] = static_cast<float>(s + 1);
    }
    return input;
}

// The frames an output of tagged input played, or why it is not a sequence of whole frames in
// order (a frame cut short, mixed, repeated or skipped).
struct Playback {
    std::vector<PlayedFrame> frames;
    QString fault;
};

inline Playback readPlayback(const std::vector<float>& output) {
    Playback playback;
    for (std::size_t p = 0; p < output.size(); ++p) {
        const float value = output[p];
        if (value == 0.0f) {
            if (!playback.frames.empty() && p < playback.frames.back().start + kFrame) {
                playback.fault =
                    QStringLiteral("silence inside frame %1 at %2").arg(playback.frames.back().id).arg(p);
                return playback;
            }
            continue;
        }
        const auto sample = static_cast<std::size_t>(std::fabs(value)) - 1;
        const std::uint64_t id = sample / kFrame;
        const bool denoised = value < 0;
        if (sample % kFrame == 0) {
            const std::uint64_t expectedId = playback.frames.empty() ? 0 : playback.frames.back().id + 1;
            if (id != expectedId) {
                playback.fault =
                    QStringLiteral("frame %1 at %2, expected frame %3").arg(id).arg(p).arg(expectedId);
                return playback;
            }
            playback.frames.push_back({id, p, denoised});
            continue;
        }
        const PlayedFrame* current = playback.frames.empty() ? nullptr : &playback.frames.back();
        if (!current || current->id != id || current->denoised != denoised ||
            current->start + sample % kFrame != p) {
            playback.fault =
                QStringLiteral("sample %1 of input at output %2 is out of place").arg(sample).arg(p);
            return playback;
        }
    }
    return playback;
}

} // namespace zephrin::testing
