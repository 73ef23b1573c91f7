// Noise suppression's costs: RNNoise per 480-sample frame (the worker's share), and the
// real-time stage per 128-sample block on the audio thread.
#include "voice/denoise/denoise_worker.h"
#include "voice/denoise/denoiser.h"
#include "voice/denoise/realtime_stage.h"
#include "wav_file.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

using namespace zephrin;

namespace {

constexpr std::size_t kFrame = 480;

// Speech under white noise on RNNoise's 16-bit scale, whole frames: what
// rnnoise_node_bench.js runs too.
std::vector<float> testAudio() {
    std::vector<float> samples =
        testing::readWavSamples(QStringLiteral(ZEPHRIN_DENOISE_FIXTURES "/noisy_white_5db.wav"));
    samples.resize(samples.size() / kFrame * kFrame);
    return samples;
}

std::unique_ptr<Denoiser> newDenoiser() {
    return std::move(Denoiser::create(std::move(loadRnnoise()).value())).value();
}

void BM_DenoiserFrame(benchmark::State& state) {
    const std::vector<float> audio = testAudio();
    std::unique_ptr<Denoiser> denoiser = newDenoiser();
    std::vector<float> frame(kFrame);
    std::size_t at = 0;
    for (auto _ : state) {
        std::copy_n(audio.begin() + at, kFrame, frame.begin());
        benchmark::DoNotOptimize(denoiser->processFrame(frame));
        at = (at + kFrame) % audio.size();
    }
    state.SetLabel("per 480-sample frame");
}
BENCHMARK(BM_DenoiserFrame)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(10)
    ->ComputeStatistics("min",
                        [](const std::vector<double>& times) {
                            return *std::min_element(times.begin(), times.end());
                        })
    ->ReportAggregatesOnly(true);

enum Worker { Rnnoise, NeverAnswers, Off };

// One 128-sample block through the stage on this (audio) thread, with RNNoise on a worker
// thread; with a worker that never answers (every frame from its fallback); switched off.
void BM_StageBlock128(benchmark::State& state) {
    const auto worker = static_cast<Worker>(state.range(0));
    std::vector<float> audio = testAudio();
    for (float& sample : audio) {
        sample /= 32768.0f;
    }
    std::unique_ptr<Denoiser> denoiser = newDenoiser();
    RealtimeStage stage;
    std::unique_ptr<DenoiseWorker> thread;
    if (worker == Rnnoise) {
        thread = std::move(DenoiseWorker::start(stage.port(), [&denoiser](DenoiseFrame& frame) {
                     return !denoiseAudioFrame(*denoiser, frame);
                 })).value();
    }
    stage.toggle(worker != Off);
    std::vector<float> block(128);
    std::size_t at = 0;
    for (auto _ : state) {
        std::copy_n(audio.begin() + at, block.size(), block.begin());
        stage.process(block.data(), block.data(), block.size());
        benchmark::ClobberMemory();
        at = (at + block.size()) % (audio.size() - block.size());
    }
    thread.reset();
    state.SetLabel(worker == Rnnoise        ? "RNNoise worker"
                   : worker == NeverAnswers ? "silent worker"
                                            : "switched off");
}
BENCHMARK(BM_StageBlock128)->Arg(Rnnoise)->Arg(NeverAnswers)->Arg(Off)->Unit(benchmark::kNanosecond);

} // namespace

BENCHMARK_MAIN();
