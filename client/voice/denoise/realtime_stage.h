#pragma once

#include "voice/denoise/frame_port.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace zephrin {

// The audio thread's half of noise suppression. It cuts the input into 480-sample frames, lends
// each to the worker through its port, and plays the frames back in order: the denoised one when
// it is back in time, else the unprocessed copy once two later frames have been cut, so the output
// never stops and settles at most about three frames behind the input. Nothing here blocks or
// allocates; every frame buffer is made with the stage and slots are indexed by frame id.
class RealtimeStage {
public:
    static constexpr int FRAME_SIZE = static_cast<int>(kDenoiseFrameSamples);
    static constexpr int TARGET_DELAY_FRAMES = 2;
    static constexpr int MAX_PENDING_FRAMES = 6;

    RealtimeStage();

    RealtimeStage(const RealtimeStage&) = delete;
    RealtimeStage& operator=(const RealtimeStage&) = delete;

    // The worker's side of the exchange.
    FramePort& port() { return m_port; }

    // Audio thread: one block of any length. `input` and `output` may be the same buffer; a
    // missing one leaves the block alone. Answers and toggles that arrived since the last block
    // take effect at its start.
    void process(const float* input, float* output, std::size_t count);

    // Any thread: false passes every frame cut from then on through unprocessed.
    void toggle(bool enabled) { m_requestedEnabled.store(enabled, std::memory_order_relaxed); }

    // The audio thread's view, for tests and measurements.
    int pending() const { return m_pending; }
    std::uint64_t nextFrameId() const { return m_nextFrameId; }
    std::uint64_t nextOutputFrameId() const { return m_nextOutputFrameId; }

private:
    // Frame ids in play at once never span more than five (the frame playing, up to three cut
    // behind it and the one being cut), so eight slots never collide.
    static constexpr std::size_t kSlots = 8;
    // Lent to the worker (at most MAX_PENDING_FRAMES) or holding a denoised frame until it plays
    // (at most one a slot).
    static constexpr std::size_t kLendable = MAX_PENDING_FRAMES + kSlots;
    static constexpr std::uint64_t kNoFrame = UINT64_MAX;
    static constexpr int kNone = -1;

    enum class SlotState { Empty, Fallback, Ready, Denoised };

    struct Slot {
        std::uint64_t id = kNoFrame;
        SlotState state = SlotState::Empty;
        // The unprocessed copy: the fallback, or the ready frame when it was never lent.
        DenoiseFrame samples{};
        // The lendable frame holding the denoised version (state Denoised).
        int denoised = kNone;
    };

    void receiveAnswers();
    void accept(const FrameAnswer& answer);
    float nextOutputSample();
    void loadNextOutputFrame();
    void queueFrame();
    Slot& slotOf(std::uint64_t id) { return m_slots[id % kSlots]; }
    int lendableIndex(const DenoiseFrame* frame) const;
    int takeLendable();
    void giveBack(int index);

    FramePort m_port;
    std::atomic<bool> m_requestedEnabled{true};

    DenoiseFrame m_inputBuffer{};
    std::size_t m_inputIndex = 0;
    const DenoiseFrame* m_currentOutputFrame = nullptr;
    std::size_t m_currentOutputIndex = 0;
    // The lendable frame that is playing, given back when it has played.
    int m_currentLent = kNone;
    bool m_enabled = true;
    int m_pending = 0;
    std::uint64_t m_nextFrameId = 0;
    std::uint64_t m_nextOutputFrameId = 0;

    std::array<Slot, kSlots> m_slots{};
    std::array<DenoiseFrame, kLendable> m_lendable{};
    // For each lendable frame, the id it is lent to the worker for, or kNoFrame.
    std::array<std::uint64_t, kLendable> m_lentFor{};
    std::array<int, kLendable> m_free{};
    std::size_t m_freeCount = 0;
};

} // namespace zephrin
