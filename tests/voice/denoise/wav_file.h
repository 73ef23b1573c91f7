/*
 * Loads the whole file and walks its RIFF chunks in order, remembering whether the latest usable
 * fmt chunk describes 16-bit mono PCM, and decodes the first data chunk that follows such a fmt.
 * An empty data chunk gives the same empty result as a rejected file.
 */
#pragma once

#include <QFile>
#include <QString>
#include <QtEndian>
#include <cstdint>
#include <vector>

namespace zephrin::testing {

// The samples of a 16-bit PCM mono WAV file as floats on the 16-bit scale (−32768…32767);
// empty when the file is not one.
inline std::vector<float> readWavSamples(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") {
        return {};
    }
    bool pcm16Mono = false;
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const auto size = static_cast<qsizetype>(qFromLittleEndian<quint32>(bytes.constData() + at + 4));
        const char* body = bytes.constData() + at + 8;
        // Checked before the body is read, so a chunk that claims more bytes than remain ends the
        // walk.
        if (at + 8 + size > bytes.size()) {
            return {};
        }
        if (id == "fmt " && size >= 16) {
            pcm16Mono = qFromLittleEndian<quint16>(body) == 1 && qFromLittleEndian<quint16>(body + 2) == 1 &&
                        qFromLittleEndian<quint16>(body + 14) == 16;
        } else if (id == "data" && pcm16Mono) {
            std::vector<float> samples(static_cast<std::size_t>(size / 2));
            for (std::size_t i = 0; i < samples.size(); ++i) {
                samples[i] = static_cast<float>(qFromLittleEndian<qint16>(body + 2 * i));
            }
            return samples;
        }
        // RIFF pads odd chunks to even length: a 5-byte chunk at 12 puts the next one at 12 + 8 +
        // 5 + 1 = 26.
        at += 8 + size + (size & 1);
    }
    return {};
}

} // namespace zephrin::testing
