#include "voice/denoise/denoiser.h"
#include "wav_file.h"

#include <QTest>
#include <cmath>

using namespace zephrin;
using namespace zephrin::testing;

namespace {

constexpr std::size_t kFrame = 480;

QString fixture(const QString& name) {
    return QStringLiteral(ZEPHRIN_DENOISE_FIXTURES "/") + name;
}

// Signal-to-noise ratio of `signal` against `clean`, `signal` being `delay` samples late.
double snrDb(const std::vector<float>& clean, const std::vector<float>& signal, std::size_t delay) {
    double power = 0;
    double error = 0;
    for (std::size_t i = delay; i < signal.size() && i - delay < clean.size(); ++i) {
        const double wanted = clean[i - delay];
        power += wanted * wanted;
        error += (signal[i] - wanted) * (signal[i] - wanted);
    }
    return 10 * std::log10(power / error);
}

} // namespace

// How much noise RNNoise takes out of speech: the signal-to-noise ratio against the clean clip
// before and after, the output aligned for its delay.
class TestDenoiseQuality : public QObject {
    Q_OBJECT

private slots:
    void signalToNoiseRatio_data() {
        QTest::addColumn<QString>("noisy");
        QTest::addColumn<double>("floor");
        // Measured 12.3 and 11.2 dB; the floors sit 2 dB below.
        QTest::newRow("white noise at 5 dB") << "noisy_white_5db.wav" << 10.3;
        QTest::newRow("pink noise at 5 dB") << "noisy_pink_5db.wav" << 9.2;
    }

    void signalToNoiseRatio() {
        QFETCH(QString, noisy);
        QFETCH(double, floor);
        const std::vector<float> clean = readWavSamples(fixture("clean.wav"));
        std::vector<float> samples = readWavSamples(fixture(noisy));
        QVERIFY(!clean.empty());
        QCOMPARE(samples.size(), clean.size());
        const double before = snrDb(clean, samples, 0);
        QVERIFY(std::abs(before - 5.0) < 0.1);

        auto library = loadRnnoise();
        QVERIFY(library);
        auto denoiser = Denoiser::create(std::move(library).value());
        QVERIFY(denoiser);
        samples.resize(samples.size() / kFrame * kFrame);
        for (std::size_t at = 0; at < samples.size(); at += kFrame) {
            QCOMPARE(denoiser.value()->processFrame(std::span(samples).subspan(at, kFrame)), std::nullopt);
        }

        // RNNoise's output is one frame late; no other delay fits as well.
        std::size_t delay = 0;
        double after = snrDb(clean, samples, 0);
        for (std::size_t candidate = 1; candidate <= 2 * kFrame; ++candidate) {
            const double snr = snrDb(clean, samples, candidate);
            if (snr > after) {
                after = snr;
                delay = candidate;
            }
        }
        QCOMPARE(delay, kFrame);
        qInfo("%s: %.2f dB before, %.2f dB after", qPrintable(noisy), before, after);
        QVERIFY2(after >= floor, qPrintable(QString::number(after)));
    }
};

QTEST_GUILESS_MAIN(TestDenoiseQuality)
#include "tst_denoise_quality.moc"
