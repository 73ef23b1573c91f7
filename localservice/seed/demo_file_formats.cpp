/*
 * Builds PNG, ZIP, WAV and PDF files in memory by appending bytes to a QByteArray. Small helpers
 * write integers in the byte order each format wants: big-endian for PNG, little-endian for ZIP
 * and WAV. One CRC-32 routine serves both the PNG chunks and the ZIP entry. Where a format stores
 * positions or sizes, they are taken from the buffer as it grows, so the order of the appends is
 * part of the result.
 */
#include "seed/demo_file_formats.h"

#include <QtEndian>
#include <array>

namespace {
// Entry n is the remainder of byte n after eight shifts with the reflected polynomial. For n =
// 128, seven shifts bring the bit down to 1 and the eighth applies the polynomial, so the entry is
// 0xEDB88320.
const std::array<quint32, 256> kCrcTable = [] {
    std::array<quint32, 256> table{};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

void appendBigEndian32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

void appendLittleEndian16(QByteArray& out, quint16 value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void appendLittleEndian32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// The length field counts the data alone, while the CRC covers the type and the data. Type must
// point to at least four characters.
void appendPngChunk(QByteArray& out, const char* type, const QByteArray& data) {
    appendBigEndian32(out, quint32(data.size()));
    const QByteArray typed = QByteArray(type, 4) + data;
    out.append(typed);
    appendBigEndian32(out, crc32(typed));
}

// Parentheses delimit a PDF string and the backslash escapes, so these three get a backslash in
// front: a(b becomes (a\(b).
QByteArray pdfText(const QString& text) {
    QByteArray escaped;
    for (const char c : text.toLatin1()) {
        if (c == '(' || c == ')' || c == '\\')
            escaped.append('\\');
        escaped.append(c);
    }
    return '(' + escaped + ')';
}
} // namespace

// The register starts with all bits set and is inverted at the end, as the standard asks. Empty
// input therefore gives 0.
quint32 crc32(QByteArrayView bytes) {
    quint32 c = 0xFFFFFFFFu;
    for (const char byte : bytes)
        c = kCrcTable[(c ^ quint8(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

QByteArray encodePng(const QByteArray& rgb, int width, int height) {
    // Each row with the "Sub" filter: smooth pictures turn into runs of small numbers that
    // deflate well.
    const int stride = width * 3;
    QByteArray filtered;
    filtered.reserve((stride + 1) * height);
    for (int y = 0; y < height; ++y) {
        const char* row = rgb.constData() + qsizetype(y) * stride;
        // Filter type 1 is "Sub"; each row needs this byte in front, hence the stride + 1 in the
        // reservation.
        filtered.append(char(1));
        // Subtracts the same colour channel of the pixel to the left, modulo 256. The row 10 20
        // 30, 12 20 29 becomes 10 20 30, 2 0 255. The first pixel has no left neighbour and stays
        // as it is. The buffer must hold stride × height bytes, as the size is not checked here.
        for (int i = 0; i < stride; ++i)
            filtered.append(char(quint8(row[i]) - (i >= 3 ? quint8(row[i - 3]) : 0)));
    }
    QByteArray header;
    appendBigEndian32(header, quint32(width));
    appendBigEndian32(header, quint32(height));
    // The explicit length is needed because the literal contains zero bytes, at which a plain C
    // string would end.
    header.append("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, adaptive filters, no interlace

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendPngChunk(png, "IHDR", header);
    // qCompress is a zlib stream behind a 4-byte length of its own.
    appendPngChunk(png, "IDAT", qCompress(filtered, 6).sliced(4));
    appendPngChunk(png, "IEND", {});
    return png;
}

QByteArray storedZip(const QString& entryName, const QByteArray& content) {
    const QByteArray name = entryName.toUtf8();
    const quint32 crc = crc32(content);
    const quint16 dosTime = (12 << 11) | (0 << 5);                // 12:00
    const quint16 dosDate = ((2024 - 1980) << 9) | (6 << 5) | 11; // 2024-06-11
    // These 26 bytes are the same, in the same order, in the local header and in the directory
    // entry, so both are written from here.
    const auto commonFields = [&](QByteArray& out) {
        appendLittleEndian16(out, 10);      // version needed: stored entries only
        appendLittleEndian16(out, 1 << 11); // UTF-8 names
        appendLittleEndian16(out, 0);       // stored
        appendLittleEndian16(out, dosTime);
        appendLittleEndian16(out, dosDate);
        appendLittleEndian32(out, crc);
        appendLittleEndian32(out, quint32(content.size()));
        appendLittleEndian32(out, quint32(content.size()));
        appendLittleEndian16(out, quint16(name.size()));
        appendLittleEndian16(out, 0); // no extra field
    };

    QByteArray zip;
    appendLittleEndian32(zip, 0x04034b50);
    commonFields(zip);
    zip.append(name).append(content);

    // Taken before the directory is appended: 30 header bytes, the name and the content. A 5-byte
    // name with 10 bytes of content gives 45, and the directory size becomes 46 + 5 = 51.
    const quint32 directoryOffset = quint32(zip.size());
    appendLittleEndian32(zip, 0x02014b50);
    appendLittleEndian16(zip, 20); // made by: version 2.0
    commonFields(zip);
    appendLittleEndian16(zip, 0); // no comment
    appendLittleEndian16(zip, 0); // disk 0
    appendLittleEndian16(zip, 0); // internal attributes
    appendLittleEndian32(zip, 0); // external attributes
    appendLittleEndian32(zip, 0); // the local header's offset
    zip.append(name);
    const quint32 directorySize = quint32(zip.size()) - directoryOffset;

    // The end record: two disk numbers, the entry count on this disk and in total, the directory's
    // size and offset, and an empty comment.
    appendLittleEndian32(zip, 0x06054b50);
    appendLittleEndian16(zip, 0);
    appendLittleEndian16(zip, 0);
    appendLittleEndian16(zip, 1);
    appendLittleEndian16(zip, 1);
    appendLittleEndian32(zip, directorySize);
    appendLittleEndian32(zip, directoryOffset);
    appendLittleEndian16(zip, 0);
    return zip;
}

QByteArray pcmWav(const QList<qint16>& samples, int sampleRate) {
    const quint32 dataBytes = quint32(samples.size()) * 2;
    QByteArray wav("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36. Three samples give 42 here and a file of 50 bytes.
    appendLittleEndian32(wav, 36 + dataBytes);
    wav.append("WAVEfmt ");
    appendLittleEndian32(wav, 16);
    appendLittleEndian16(wav, 1); // PCM
    appendLittleEndian16(wav, 1); // mono
    appendLittleEndian32(wav, quint32(sampleRate));
    appendLittleEndian32(wav, quint32(sampleRate) * 2);
    appendLittleEndian16(wav, 2);
    appendLittleEndian16(wav, 16);
    wav.append("data");
    appendLittleEndian32(wav, dataBytes);
    for (const qint16 sample : samples)
        appendLittleEndian16(wav, quint16(sample));
    return wav;
}

QByteArray singlePagePdf(const QString& title, const QStringList& lines) {
    // The title's baseline is at y = 770 and the first line's 34 points lower at 736. Each T* then
    // moves down by the 16 points set with TL. Long lines are not wrapped.
    QByteArray text = "BT /F1 20 Tf 72 770 Td " + pdfText(title) + " Tj /F1 12 Tf 0 -34 Td 16 TL";
    for (const QString& line : lines)
        text += ' ' + pdfText(line) + " Tj T*";
    text += " ET";

    // An object's number is its position in this list plus one, and references such as "5 0 R"
    // rely on it, so reordering the list means renumbering them.
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> "
        "/Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "\nendstream",
    };
    QByteArray pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The count is one more than the objects because entry 0 is the head of the free list. Each
    // entry must be exactly 20 bytes long, which the padding to ten digits and the space before
    // the newline ensure.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}
