#pragma once

// Camera frames of one card lying on a table, drawn with QPainter: a card-shaped picture with a
// black border, a coloured frame, a name bar with the name in a bold serif face, mana symbols at the
// bar's right end, an art box, a type line and rules text; placed at an angle (or upside down) on
// a table, then blurred and given sensor noise. The title's type size is given in frame pixels.

#include "video/quad.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <random>

namespace hl::test {

struct TitleCardLook {
    int typePx = 16;          // the title's font size in frame pixels
    double angle = 0;         // degrees, the card turned on the table (180: upside down)
    double blur = 0.6;        // Gaussian sigma in pixels, 0 for none
    int noise = 6;            // sensor noise: uniform in -noise..noise per channel
    int manaSymbols = 2;      // circles at the right end of the name bar
    QColor bar{0xe9, 0xdf, 0xc4};
    QColor ink{0x14, 0x12, 0x10};
    QColor frame{0x5d, 0x84, 0x4f};
    unsigned seed = 1;
    QSize frameSize; // empty: the card's diagonal and a margin each way
};

struct TitleCardFrame {
    QImage frame;       // RGB888
    video::Quad quadPx; // the card's corners in the frame, clockwise from the one nearest the top left
};

// The card's height in frame pixels for a title of typePx: a title's type is about 3.6 % of a
// printed card's height.
inline double cardHeightFor(int typePx)
{
    return typePx / 0.036;
}

inline constexpr double kTitleSqueeze = 0.88;

inline QImage drawCard(const QString& name, const TitleCardLook& look)
{
    const double h = std::round(cardHeightFor(look.typePx));
    const double w = std::round(h * 63.0 / 88.0);
    QImage card(int(w), int(h), QImage::Format_RGB32);
    card.fill(QColor(0x10, 0x10, 0x12));
    QPainter p(&card);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const auto rect = [&](double u0, double v0, double u1, double v1) { return QRectF(u0 * w, v0 * h, (u1 - u0) * w, (v1 - v0) * h); };

    p.setPen(Qt::NoPen);
    p.setBrush(look.frame);
    p.drawRoundedRect(rect(0.045, 0.032, 0.955, 0.968), w * 0.02, w * 0.02);
    // Art: a few overlapping shapes in earthy colours.
    std::mt19937 rng(look.seed * 7919u + 17u);
    p.setBrush(QColor(0x3b, 0x52, 0x6e));
    p.drawRect(rect(0.075, 0.112, 0.925, 0.555));
    for (int i = 0; i < 12; ++i) {
        std::uniform_real_distribution<double> at(0.08, 0.9);
        p.setBrush(QColor::fromHsv(int(rng() % 360), 90 + int(rng() % 120), 80 + int(rng() % 150)));
        const double u = at(rng);
        const double v = 0.12 + (at(rng) - 0.08) * 0.5;
        p.drawEllipse(rect(u, v, std::min(0.92, u + 0.15), std::min(0.55, v + 0.12)));
    }
    // Name bar, type line bar, rules text box.
    p.setBrush(look.bar);
    p.setPen(QPen(QColor(0x22, 0x22, 0x22), std::max(1.0, w * 0.004)));
    p.drawRoundedRect(rect(0.06, 0.045, 0.94, 0.099), h * 0.012, h * 0.012);
    p.drawRoundedRect(rect(0.06, 0.56, 0.94, 0.612), h * 0.012, h * 0.012);
    p.setBrush(QColor(0xee, 0xe8, 0xda));
    p.drawRect(rect(0.075, 0.62, 0.925, 0.92));

    QFont title(QStringLiteral("DejaVu Serif"));
    title.setBold(true);
    title.setPixelSize(look.typePx);
    p.setFont(title);
    p.setPen(look.ink);
    // Title faces are narrower than a text serif: the name is drawn squeezed across.
    p.save();
    p.translate(0.085 * w, 0);
    p.scale(kTitleSqueeze, 1);
    p.drawText(QRectF(0, 0.045 * h, 0.8 * w / kTitleSqueeze, 0.054 * h), Qt::AlignLeft | Qt::AlignVCenter, name);
    p.restore();

    // Mana symbols: pale circles with a dark glyph, right-aligned in the bar.
    const double d = 0.042 * h * 0.9;
    for (int i = 0; i < look.manaSymbols; ++i) {
        const double right = 0.925 * w - i * (d * 1.1);
        const QRectF circle(right - d, 0.072 * h - d / 2, d, d);
        p.setPen(Qt::NoPen);
        p.setBrush(i % 2 ? QColor(0x9b, 0xd3, 0xae) : QColor(0xcb, 0xc2, 0xbf));
        p.drawEllipse(circle);
        p.setPen(QColor(0x15, 0x15, 0x15));
        QFont symbol(QStringLiteral("DejaVu Sans"));
        symbol.setBold(true);
        symbol.setPixelSize(std::max(4, int(d * 0.7)));
        p.setFont(symbol);
        p.drawText(circle, Qt::AlignCenter, i % 2 ? QStringLiteral("*") : QString::number(i + 2));
    }

    QFont small(QStringLiteral("DejaVu Serif"));
    small.setBold(true);
    small.setPixelSize(std::max(4, int(look.typePx * 0.85)));
    p.setFont(small);
    p.setPen(look.ink);
    p.drawText(rect(0.085, 0.56, 0.9, 0.612), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Creature \u2014 Elf Druid"));
    small.setBold(false);
    small.setPixelSize(std::max(4, int(look.typePx * 0.75)));
    p.setFont(small);
    p.drawText(rect(0.09, 0.63, 0.91, 0.91), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               QStringLiteral("When this creature enters, draw a card. Tap: Add one mana of any color."));
    p.end();
    return card;
}

// Gaussian blur of an RGB888 picture, separable, edges clamped.
inline QImage blurred(const QImage& rgb, double sigma)
{
    if (sigma <= 0)
        return rgb;
    const int radius = std::max(1, int(std::ceil(sigma * 3)));
    std::vector<double> kernel(size_t(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += kernel[size_t(i + radius)] = std::exp(-0.5 * i * i / (sigma * sigma));
    for (double& k : kernel)
        k /= sum;
    const int w = rgb.width();
    const int h = rgb.height();
    QImage across(rgb.size(), QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        const uchar* in = rgb.constScanLine(y);
        uchar* out = across.scanLine(y);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                double v = 0;
                for (int i = -radius; i <= radius; ++i)
                    v += kernel[size_t(i + radius)] * in[std::clamp(x + i, 0, w - 1) * 3 + c];
                out[x * 3 + c] = uchar(std::lround(v));
            }
    }
    QImage down(rgb.size(), QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        uchar* out = down.scanLine(y);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                double v = 0;
                for (int i = -radius; i <= radius; ++i)
                    v += kernel[size_t(i + radius)] * across.constScanLine(std::clamp(y + i, 0, h - 1))[x * 3 + c];
                out[x * 3 + c] = uchar(std::lround(v));
            }
    }
    return down;
}

// The card on a wooden table in the middle of the frame, turned by look.angle.
inline TitleCardFrame titleCardFrame(const QString& name, const TitleCardLook& look)
{
    const QImage card = drawCard(name, look);
    const int side = int(std::hypot(card.width(), card.height())) + 40;
    const QSize size = look.frameSize.isEmpty() ? QSize(side + 60, side) : look.frameSize;
    QImage table(size, QImage::Format_RGB32);
    table.fill(QColor(0x7a, 0x5a, 0x3c));
    QPainter p(&table);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    QTransform t;
    t.translate(size.width() / 2.0, size.height() / 2.0);
    t.rotate(look.angle);
    t.translate(-card.width() / 2.0, -card.height() / 2.0);
    p.setTransform(t);
    p.drawImage(0, 0, card);
    p.end();

    video::Quad quad{t.map(QPointF(0, 0)), t.map(QPointF(card.width(), 0)), t.map(QPointF(card.width(), card.height())),
                     t.map(QPointF(0, card.height()))};
    // Start at the corner nearest the frame's top left, as a detector would list them.
    int first = 0;
    for (int i = 1; i < 4; ++i)
        if (quad[i].x() + quad[i].y() < quad[first].x() + quad[first].y())
            first = i;
    std::rotate(quad.begin(), quad.begin() + first, quad.end());

    QImage frame = blurred(table.convertToFormat(QImage::Format_RGB888), look.blur);
    if (look.noise > 0) {
        std::mt19937 rng(look.seed);
        std::uniform_int_distribution<int> n(-look.noise, look.noise);
        for (int y = 0; y < frame.height(); ++y) {
            uchar* line = frame.scanLine(y);
            for (int x = 0; x < frame.width() * 3; ++x)
                line[x] = uchar(std::clamp(line[x] + n(rng), 0, 255));
        }
    }
    return {frame, quad};
}

} // namespace hl::test
