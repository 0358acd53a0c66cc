/*
 * Turns tracked cards given as JSON into label texts and pixel rectangles. placeLabels sorts card
 * indices, scales each card's corners to the frame, sizes the label from its text and tries a
 * fixed list of spots. Each placed label is an obstacle for the later ones, so the sort order
 * decides which card gets the better spot.
 */
#include "recognition/tracker/trackedlabels.h"

#include <QPointF>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace hl::recognition {

namespace {

std::array<QPointF, 4> cornersIn(const QJsonObject& card, double width, double height)
{
    // Corners missing from a short or absent quad stay at (0, 0). The values are shares of the
    // frame: 0.5 in a frame 1280 wide becomes x = 640.
    std::array<QPointF, 4> corners{};
    const QJsonArray quad = card.value("quad").toArray();
    for (int i = 0; i < 4 && i < quad.size(); ++i) {
        const QJsonArray p = quad[i].toArray();
        corners[std::size_t(i)] = QPointF(p[0].toDouble() * width, p[1].toDouble() * height);
    }
    return corners;
}

double length(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

bool overlaps(const QRectF& a, const QRectF& b)
{
    // All labels have the same height, so comparing tops is enough: tops 17 px apart collide, 18
    // px apart do not.
    return a.left() < b.right() && b.left() < a.right() && std::abs(a.top() - b.top()) < kLabelHeight;
}

} // namespace

QString trackedLabelText(const QJsonObject& card)
{
    QString text;
    if (card.value("name").isString())
        text = card.value("name").toString();
    else if (card.value("guess").isString())
        text = card.value("guess").toString() + QLatin1Char('?');
    else
        text = QStringLiteral("?");
    if (card.value("covered").toBool()) {
        text += QStringLiteral(" (under)");
    } else if (card.value("zone").isString()) {
        const QString zone = card.value("zone").toString();
        text += QStringLiteral(" (%1)").arg(zone == QLatin1String("command") ? QStringLiteral("commander") : zone);
    }
    return text;
}

double labelWidth(const QString& text)
{
    // 27 characters would need 181.4 px, so the cap applies from there on.
    return std::min(kLabelMaxWidth, 14 + 6.2 * text.size());
}

std::vector<PlacedLabel> placeLabels(const QJsonArray& cards, double width, double height)
{
    std::vector<int> order;
    for (int i = 0; i < cards.size(); ++i)
        order.push_back(i);
    const auto topOf = [&](int i) {
        const auto c = cornersIn(cards[i].toObject(), width, height);
        return std::min({c[0].y(), c[1].y(), c[2].y(), c[3].y()});
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const bool coveredA = cards[a].toObject().value("covered").toBool();
        const bool coveredB = cards[b].toObject().value("covered").toBool();
        if (coveredA != coveredB)
            return !coveredA;
        return topOf(a) < topOf(b);
    });

    std::vector<PlacedLabel> placed;
    for (int i : order) {
        const QJsonObject card = cards[i].toObject();
        const auto c = cornersIn(card, width, height);
        if (length(c[0], c[1]) < kLabelMinCardSide && length(c[1], c[2]) < kLabelMinCardSide)
            continue;
        const QString text = trackedLabelText(card);
        const double w = labelWidth(text);
        QPointF top = c[0];
        double bottom = c[0].y();
        for (const QPointF& p : c) {
            if (p.y() < top.y())
                top = p;
            bottom = std::max(bottom, p.y());
        }
        // With the topmost corner at y = 100 the tops tried are 79, 103, 123, 143, 163 and 183,
        // then 3 px under the lowest corner. Steps of 20 px clear the 18 px label height.
        std::vector<QPointF> spots{{top.x() - 2, top.y() - 3 - kLabelHeight}, {top.x() + 2, top.y() + 3}};
        for (int k = 1; k <= 4; ++k)
            spots.push_back({top.x() - 2, top.y() + 3 + 20.0 * k});
        spots.push_back({top.x() - 2, bottom + 3});

        std::optional<QRectF> chosen;
        QRectF first;
        for (std::size_t s = 0; s < spots.size(); ++s) {
            // std::clamp needs its upper bound not below the lower one; the inner max ensures that
            // when the label is wider than the frame.
            const double left = std::clamp(spots[s].x(), 0.0, std::max(0.0, width - w));
            const double labelTop = std::clamp(spots[s].y(), 0.0, std::max(0.0, height - kLabelHeight));
            const QRectF rect(left, labelTop, w, kLabelHeight);
            if (s == 0)
                first = rect;
            const bool free = std::none_of(placed.begin(), placed.end(),
                                           [&](const PlacedLabel& other) { return overlaps(rect, other.rect); });
            if (free) {
                chosen = rect;
                break;
            }
        }
        // With no free spot the label goes to the first one tried and may overlap. The stored
        // index refers to cards, not to the sorted order.
        placed.push_back({i, text, chosen.value_or(first)});
    }
    return placed;
}

} // namespace hl::recognition
