#pragma once

#include "voice/room_client.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <mutex>
#include <numbers>
#include <span>
#include <vector>

namespace zephrin::testing {

inline constexpr double kSampleRate = 48000.0;

// Collects the frames a media thread hands over; read from the test's thread.
class AudioRecorder {
public:
    AudioFrameSink sink() {
        return [this](std::span<const float> frame) {
            std::lock_guard lock(m_mutex);
            m_samples.insert(m_samples.end(), frame.begin(), frame.end());
            ++m_frames;
            if (frame.size() != std::size_t(kLevelFrameSamples)) {
                ++m_oddFrames;
            }
        };
    }

    int frames() const {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }
    // Frames of any other size than kLevelFrameSamples.
    int oddFrames() const {
        std::lock_guard lock(m_mutex);
        return m_oddFrames;
    }
    // The last `count` samples; empty until that many have come.
    std::vector<float> latest(std::size_t count) const {
        std::lock_guard lock(m_mutex);
        if (m_samples.size() < count) {
            return {};
        }
        return {m_samples.end() - std::ptrdiff_t(count), m_samples.end()};
    }
    // Root mean square of the last `count` samples; -1 until that many have come.
    double latestRms(std::size_t count) const {
        const std::vector<float> samples = latest(count);
        if (samples.empty()) {
            return -1;
        }
        double sum = 0;
        for (float sample : samples) {
            sum += double(sample) * sample;
        }
        return std::sqrt(sum / double(samples.size()));
    }

private:
    mutable std::mutex m_mutex;
    std::vector<float> m_samples;
    int m_frames = 0;
    int m_oddFrames = 0;
};

// Where a recording's energy is: the strongest frequency and how far the rest stays below it.
struct SpectrumPeak {
    double frequency = 0;
    // Peak over the strongest bin outside the peak's own neighbourhood, in dB.
    double marginDb = 0;
    // Peak over the strongest bin near `other` (the frequency that must not be there), in dB.
    double otherBelowDb = 0;
};

// In-place radix-2 FFT; the size must be a power of two.
inline void fft(std::vector<std::complex<double>>& values) {
    const std::size_t n = values.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(values[i], values[j]);
        }
    }
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi / double(length));
        for (std::size_t start = 0; start < n; start += length) {
            std::complex<double> twiddle = 1;
            for (std::size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> even = values[start + k];
                const std::complex<double> odd = values[start + k + length / 2] * twiddle;
                values[start + k] = even + odd;
                values[start + k + length / 2] = even - odd;
                twiddle *= step;
            }
        }
    }
}

// Hann-windowed spectrum of `samples` (a power of two of them). The peak's frequency is refined
// between bins; its neighbourhood (the window's main lobe and a little more) is ±`guardHz`.
inline SpectrumPeak findPeak(const std::vector<float>& samples, double other, double guardHz = 30) {
    const std::size_t n = samples.size();
    std::vector<std::complex<double>> values(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(n - 1));
        values[i] = samples[i] * hann;
    }
    fft(values);
    const double binHz = kSampleRate / double(n);
    std::vector<double> magnitude(n / 2);
    for (std::size_t i = 0; i < n / 2; ++i) {
        magnitude[i] = std::abs(values[i]) + 1e-12;
    }
    const std::size_t lowest = std::size_t(50 / binHz); // below the voice band: no DC, no hum
    const auto peakAt = std::max_element(magnitude.begin() + std::ptrdiff_t(lowest), magnitude.end());
    const std::size_t peak = std::size_t(peakAt - magnitude.begin());
    double offset = 0;
    if (peak > 0 && peak + 1 < magnitude.size()) {
        const double left = std::log(magnitude[peak - 1]);
        const double centre = std::log(magnitude[peak]);
        const double right = std::log(magnitude[peak + 1]);
        offset = 0.5 * (left - right) / (left - 2 * centre + right);
    }
    const auto guardBins = std::size_t(std::ceil(guardHz / binHz));
    double rest = 1e-12;
    double near = 1e-12;
    for (std::size_t i = lowest; i < magnitude.size(); ++i) {
        const double hz = double(i) * binHz;
        if (i + guardBins < peak || i > peak + guardBins) {
            rest = std::max(rest, magnitude[i]);
        }
        if (std::abs(hz - other) <= guardHz) {
            near = std::max(near, magnitude[i]);
        }
    }
    return SpectrumPeak{(double(peak) + offset) * binHz, 20 * std::log10(magnitude[peak] / rest),
                        20 * std::log10(magnitude[peak] / near)};
}

} // namespace zephrin::testing
