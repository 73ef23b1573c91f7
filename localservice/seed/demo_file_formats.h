#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

// Small writers of real file formats for the demo attachments, so the seed makes its files at
// start instead of the repository carrying binaries. Each writes the simplest valid form.

// CRC-32 as PNG and ZIP use it (ISO-HDLC).
quint32 crc32(QByteArrayView bytes);

// An 8-bit RGB PNG of width × height from `rgb` (3 bytes per pixel, rows top to bottom).
QByteArray encodePng(const QByteArray& rgb, int width, int height);

// A ZIP archive holding one uncompressed entry.
QByteArray storedZip(const QString& entryName, const QByteArray& content);

// A 16-bit mono PCM WAV.
QByteArray pcmWav(const QList<qint16>& samples, int sampleRate);

// A one-page A4 PDF with a title and lines of text in Helvetica (Latin-1 text only).
QByteArray singlePagePdf(const QString& title, const QStringList& lines);
