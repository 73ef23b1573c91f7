/*
 * Draws three pictures from formulas and returns them as PNG bytes. Each public function sets its
 * colours, works out any wavy outlines once per column, and hands draw() a shader that returns the
 * colour of one pixel. A shader paints from back to front with mix(), screen() and coverage(), so
 * the order of its lines decides what hides what. Nothing is kept between calls, and even the
 * stars depend only on pixel positions.
 */
#include "seed/demo_pictures.h"

#include "seed/demo_file_formats.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {
constexpr int kWidth = 800;
constexpr int kHeight = 500;

struct Color {
    double r = 0, g = 0, b = 0;
};

Color mix(Color a, Color b, double t) {
    // Lets callers pass a t outside 0 to 1, as the gradients do beyond their ends.
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Brightens like light does: never past white.
Color screen(Color base, Color light, double amount) {
    // With base 100, light 200 and amount 0.5 this gives 255 - 155 * 155 / 255, about 161. The
    // amount is not clamped, so callers keep it within 0 to 1.
    const auto channel = [&](double a, double b) { return 255 - (255 - a) * (255 - b * amount) / 255; };
    return {channel(base.r, light.r), channel(base.g, light.g), channel(base.b, light.b)};
}

// Coverage of an edge for anti-aliasing: 1 well inside (distance < 0), 0 well outside.
double coverage(double distance) {
    // The edge is one pixel wide: -0.5 gives 1, 0 gives 0.5 and 0.5 gives 0.
    return std::clamp(0.5 - distance, 0.0, 1.0);
}

// Shades every pixel centre; a template rather than std::function, since it runs 400 000 times
// at every fresh seed.
template <typename Shade> QByteArray draw(const Shade& shade) {
    // Can stay uninitialized because the loops write all 1,200,000 bytes, row by row.
    QByteArray rgb(qsizetype(kWidth) * kHeight * 3, Qt::Uninitialized);
    char* out = rgb.data();
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // The column stays an integer so that shaders can index perColumn() arrays with it;
            // they add the 0.5 for x themselves.
            const Color c = shade(x, y + 0.5);
            *out++ = char(std::lround(std::clamp(c.r, 0.0, 255.0)));
            *out++ = char(std::lround(std::clamp(c.g, 0.0, 255.0)));
            *out++ = char(std::lround(std::clamp(c.b, 0.0, 255.0)));
        }
    }
    return encodePng(rgb, kWidth, kHeight);
}

// A value per pixel column, worked out once instead of once per pixel.
template <typename F> std::array<double, kWidth> perColumn(const F& f) {
    std::array<double, kWidth> values{};
    for (int x = 0; x < kWidth; ++x)
        values[x] = f(x + 0.5);
    return values;
}

// Signed distance to a rounded rectangle given by its centre and half size.
double roundedBox(double x, double y, double cx, double cy, double halfW, double halfH, double radius) {
    // Measures to a box shrunk by the radius, then takes the radius off. With halfW 58 and radius
    // 18, a point 58 to the side of the centre has dx 18 and distance 0, right on the edge.
    const double dx = std::max(std::abs(x - cx) - (halfW - radius), 0.0);
    const double dy = std::max(std::abs(y - cy) - (halfH - radius), 0.0);
    return std::hypot(dx, dy) - radius;
}

// A repeatable pseudo-random value in [0, 1) per pixel, for stars.
double hash(int x, int y) {
    // Unsigned on purpose: these products overflow, which wraps for quint32 but is undefined for
    // int.
    quint32 h = quint32(x) * 374761393u + quint32(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    // Divides by 2^32, one more than the largest h, so the result stays below 1.
    return double(h ^ (h >> 16)) / 4294967296.0;
}
} // namespace

QByteArray sunsetPicture() {
    const Color top{38, 25, 89}, middle{199, 72, 112}, horizon{255, 166, 94};
    const Color sun{255, 224, 140}, glow{255, 170, 90}, farHill{110, 45, 96}, nearHill{46, 20, 58};
    const auto far = perColumn(
        [](double x) { return kHeight * 0.62 + 28 * std::sin(x * 0.008 + 1) + 14 * std::sin(x * 0.021); });
    const auto near = perColumn(
        [](double x) { return kHeight * 0.76 + 24 * std::sin(x * 0.012 + 2.5) + 9 * std::sin(x * 0.033); });
    return draw([&](int column, double y) {
        const double x = column + 0.5;
        // Reaches 1 at y = 350; below that mix() holds the horizon colour.
        const double t = y / (kHeight * 0.7);
        // Both halves give middle at t = 0.55, so the gradient has no seam there.
        Color c = t < 0.55 ? mix(top, middle, t / 0.55) : mix(middle, horizon, (t - 0.55) / 0.45);
        const double d = std::hypot(x - 560, y - 300);
        c = screen(c, glow, 0.55 * std::exp(-d / 140));
        c = mix(c, sun, coverage(d - 78));
        // y grows downwards, so far - y is negative below the outline and the hill fills
        // everything under it. Painted after the sun, it hides the part of the disc that lies
        // lower.
        c = mix(c, farHill, coverage(far[column] - y));
        return mix(c, mix(nearHill, Color{20, 8, 30}, (y - near[column]) / 120), coverage(near[column] - y));
    });
}

QByteArray auroraPicture() {
    const Color skyTop{6, 10, 30}, skyLow{22, 38, 74}, ridge{5, 8, 18};
    const Color bands[] = {{60, 230, 160}, {80, 190, 255}, {170, 110, 255}};
    std::array<std::array<double, kWidth>, 3> centre{}, curtain{};
    for (int k = 0; k < 3; ++k) {
        centre[k] = perColumn([k](double x) {
            // The bands swing around y = 150, 200 and 250.
            return kHeight * (0.3 + 0.1 * k) + 45 * std::sin(x * 0.006 + k) +
                   18 * std::sin(x * 0.017 + 2 * k);
        });
        // Stays between 0.1 and 1, which keeps the amount passed to screen() at 0.8 or less.
        curtain[k] = perColumn([k](double x) { return 0.55 + 0.45 * std::sin(x * 0.011 + k * 1.3); });
    }
    const auto ridgeTop = perColumn(
        [](double x) { return kHeight * 0.84 + 22 * std::sin(x * 0.01 + 0.7) + 10 * std::sin(x * 0.037); });
    return draw([&](int column, double y) {
        Color c = mix(skyTop, skyLow, y / kHeight);
        const double star = hash(column, int(y));
        // Lights up roughly 600 of the 400,000 pixels; the division spreads their brightness over
        // 0 to 1.
        if (star > 0.9985)
            c = screen(c, {255, 255, 255}, (star - 0.9985) / 0.0015);
        for (int k = 0; k < 3; ++k) {
            const double spread = (26 + 12 * k) * (y < centre[k][column] ? 1.0 : 0.45); // fades faster below
            const double distance = (y - centre[k][column]) / spread;
            // At four spreads exp(-16) is far below one colour step, so the rest can be left out
            // without a visible edge.
            if (std::abs(distance) < 4)
                c = screen(c, bands[k], 0.8 * curtain[k][column] * std::exp(-distance * distance));
        }
        return mix(c, ridge, coverage(ridgeTop[column] - y));
    });
}

QByteArray palettePicture() {
    const Color paper{245, 242, 236}, label{255, 255, 255}, shadow{120, 110, 100};
    const Color swatches[] = {{43, 45, 66}, {88, 101, 242}, {87, 200, 135}, {254, 206, 92}, {237, 90, 92}};
    // kLeft is the centre of the first card. The last one is at 132 + 4 * 134 = 668, as far from
    // the right edge as the first is from the left.
    constexpr double kLeft = 132, kStep = 134, kCentreY = 250;
    return draw([&](int column, double y) {
        const double x = column + 0.5;
        Color c = mix(paper, Color{232, 226, 216}, y / kHeight);
        // Cards stand apart, so only the nearest one can touch a pixel.
        const int i = std::clamp(int(std::lround((x - kLeft) / kStep)), 0, 4);
        // For x = 300, (300 - 132) / 134 is 1.25, so i is 1 and the centre 266.
        const double cx = kLeft + i * kStep;
        const double shade = roundedBox(x, y - 8, cx, kCentreY, 58, 150, 18);
        if (shade > 0)
            c = mix(c, shadow, 0.22 * std::clamp(1 - shade / 18, 0.0, 1.0));
        // Cards reach from y = 100 to 400, so the label is the lowest 70 pixels.
        const Color face = y > kCentreY + 80 ? label : swatches[i];
        return mix(c, face, coverage(roundedBox(x, y, cx, kCentreY, 58, 150, 18)));
    });
}
