#pragma once

#include <QJsonArray>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace hl::table {

// What the tracked outlines layer draws over a picture: the outline of every card another
// player's tracking follows, and the name labels placed so they do not cover each other. Given
// the board's cards and the picture frame's size in pixels.
class TrackedOverlayModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // The TrackedBoard's `cards` (a list of TrackedCard records).
    Q_PROPERTY(QVariant cards READ cards WRITE setCards NOTIFY cardsChanged)
    Q_PROPERTY(double frameWidth READ frameWidth WRITE setFrameWidth NOTIFY frameChanged)
    Q_PROPERTY(double frameHeight READ frameHeight WRITE setFrameHeight NOTIFY frameChanged)
    // Per card: {points: [x0, y0, ... x3, y3] in frame pixels, named, covered, zoned}.
    Q_PROPERTY(QVariantList outlines READ outlines NOTIFY layoutChanged)
    // Per placed label: {x, y, width, text, named, covered, tooltip}.
    Q_PROPERTY(QVariantList labels READ labels NOTIFY layoutChanged)

public:
    using QObject::QObject;

    [[nodiscard]] QVariant cards() const { return m_cards.toVariantList(); }
    void setCards(const QVariant& cards);
    [[nodiscard]] double frameWidth() const { return m_width; }
    void setFrameWidth(double width);
    [[nodiscard]] double frameHeight() const { return m_height; }
    void setFrameHeight(double height);
    [[nodiscard]] QVariantList outlines() const { return m_outlines; }
    [[nodiscard]] QVariantList labels() const { return m_labels; }

Q_SIGNALS:
    void cardsChanged();
    void frameChanged();
    void layoutChanged();

private:
    void relayout();

    QJsonArray m_cards;
    double m_width = 0;
    double m_height = 0;
    QVariantList m_outlines;
    QVariantList m_labels;
};

} // namespace hl::table
