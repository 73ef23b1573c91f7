/*
 * Takes in and gives out one sample at a time. queueFrame() files every full input frame in its
 * slot and may lend a copy to the worker, accept() marks the slot when the answer returns, and
 * loadNextOutputFrame() chooses which version plays. A lendable buffer is on the free stack, lent,
 * held by a Denoised slot or playing, so each takeLendable() needs exactly one giveBack().
 */
#include "voice/denoise/realtime_stage.h"

#include <algorithm>

namespace zephrin {

RealtimeStage::RealtimeStage() {
    // Zero is a real frame id, so unlent buffers need the marker.
    m_lentFor.fill(kNoFrame);
    for (std::size_t i = 0; i < kLendable; ++i) {
        m_free[i] = static_cast<int>(i);
    }
    m_freeCount = kLendable;
}

void RealtimeStage::process(const float* input, float* output, std::size_t count) {
    if (!input || !output) {
        return;
    }
    m_enabled = m_requestedEnabled.load(std::memory_order_relaxed);
    receiveAnswers();
    for (std::size_t i = 0; i < count; ++i) {
        // Read before writing: the two may be one buffer.
        const float sample = input[i];
        output[i] = nextOutputSample();
        m_inputBuffer[m_inputIndex++] = sample;
        if (m_inputIndex == kDenoiseFrameSamples) {
            queueFrame();
            m_inputIndex = 0;
        }
    }
}

void RealtimeStage::receiveAnswers() {
    while (const std::optional<FrameAnswer> answer = m_port.answers.pop()) {
        accept(*answer);
    }
}

// Answers that miss their frame still return the buffer and lower the pending count.
void RealtimeStage::accept(const FrameAnswer& answer) {
    const int lent = lendableIndex(answer.frame);
    // Only a frame the worker holds, under the id it was lent for, counts; anything else (an
    // answer given twice, a stray pointer) is ignored and leaves the count alone.
    if (lent == kNone || m_lentFor[lent] != answer.id) {
        return;
    }
    m_lentFor[lent] = kNoFrame;
    m_pending = std::max(0, m_pending - 1);
    if (!answer.denoised || answer.id < m_nextOutputFrameId) {
        // Not denoised: the fallback stays and plays when due. Already played: too late.
        giveBack(lent);
        return;
    }
    Slot& slot = slotOf(answer.id);
    if (slot.id != answer.id || slot.state != SlotState::Fallback) {
        giveBack(lent);
        return;
    }
    slot.state = SlotState::Denoised;
    slot.denoised = lent;
}

float RealtimeStage::nextOutputSample() {
    if (!m_currentOutputFrame || m_currentOutputIndex == kDenoiseFrameSamples) {
        loadNextOutputFrame();
    }
    if (!m_currentOutputFrame) {
        return 0.0f;
    }
    return (*m_currentOutputFrame)[m_currentOutputIndex++];
}

// Leaves the current frame null when nothing may play yet; the output is then silent and the next
// sample tries again.
void RealtimeStage::loadNextOutputFrame() {
    if (m_currentLent != kNone) {
        giveBack(m_currentLent);
        m_currentLent = kNone;
    }
    m_currentOutputFrame = nullptr;
    const std::uint64_t id = m_nextOutputFrameId;
    if (id >= m_nextFrameId) {
        return;
    }
    Slot& slot = slotOf(id);
    switch (slot.state) {
    case SlotState::Denoised:
        m_currentOutputFrame = &m_lendable[slot.denoised];
        m_currentLent = slot.denoised;
        break;
    case SlotState::Ready:
        m_currentOutputFrame = &slot.samples;
        break;
    case SlotState::Fallback:
        // Frame 0 waits while m_nextFrameId is 1 or 2 and plays unprocessed once it is 3.
        if (m_nextFrameId - id <= static_cast<std::uint64_t>(TARGET_DELAY_FRAMES)) {
            return;
        }
        m_currentOutputFrame = &slot.samples;
        break;
    case SlotState::Empty:
        return;
    }
    // The samples stay readable after this: the slot is refilled only eight ids later.
    slot.state = SlotState::Empty;
    slot.denoised = kNone;
    m_currentOutputIndex = 0;
    // Counted as played from its first sample, so a late answer cannot switch versions mid-frame.
    ++m_nextOutputFrameId;
}

void RealtimeStage::queueFrame() {
    const std::uint64_t id = m_nextFrameId++;
    Slot& slot = slotOf(id);
    if (slot.state == SlotState::Denoised) {
        giveBack(slot.denoised);
    }
    slot.id = id;
    slot.samples = m_inputBuffer;
    slot.denoised = kNone;
    slot.state = SlotState::Ready;
    // Such a frame stays Ready and plays in its turn without waiting for the worker.
    if (!m_enabled || m_pending >= MAX_PENDING_FRAMES) {
        return;
    }
    const int lent = takeLendable();
    if (lent == kNone) {
        return;
    }
    // Filled before the push, since the worker may use the buffer as soon as the request is
    // visible.
    m_lendable[lent] = slot.samples;
    if (!m_port.requests.push(FrameRequest{id, &m_lendable[lent]})) {
        giveBack(lent);
        return;
    }
    // Noting the id after the push is enough: answers are read on this same thread.
    m_lentFor[lent] = id;
    slot.state = SlotState::Fallback;
    ++m_pending;
    m_port.requestPosted.post();
}

// Compares addresses as integers because the pointer may lie outside the array. With 1920-byte
// frames, offset 3840 is index 2 and offset 100 is rejected.
int RealtimeStage::lendableIndex(const DenoiseFrame* frame) const {
    const auto address = reinterpret_cast<std::uintptr_t>(frame);
    const auto first = reinterpret_cast<std::uintptr_t>(m_lendable.data());
    if (address < first || (address - first) % sizeof(DenoiseFrame) != 0) {
        return kNone;
    }
    const std::size_t index = (address - first) / sizeof(DenoiseFrame);
    return index < kLendable ? static_cast<int>(index) : kNone;
}

int RealtimeStage::takeLendable() {
    return m_freeCount == 0 ? kNone : m_free[--m_freeCount];
}

// Unchecked: a buffer given back twice could be lent out twice.
void RealtimeStage::giveBack(int index) {
    m_free[m_freeCount++] = index;
}

} // namespace zephrin
