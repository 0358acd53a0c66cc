#pragma once

#include "cards/cardservices.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace hl::cards {


// A card picture with the card's proportions (63 : 88, filling the item's width) and rounded
// corners of 4.75% of the width by 3.5% of the height; an empty card-shaped block while there is
// no picture (none given, still loading, or failed). Pictures come from the run-long picture
// cache and are decoded when they arrive.
class CardPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(hl::cards::CardServices* services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QColor blockColor READ blockColor WRITE setBlockColor NOTIFY blockColorChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    // Height over width of a card.
    Q_PROPERTY(qreal aspect READ aspect CONSTANT)

public:
    static constexpr double kAspect = 88.0 / 63.0;
    static constexpr double kCornerX = 0.0475;
    static constexpr double kCornerY = 0.035;

    enum class Status { Empty, Loading, Ready, Failed };
    Q_ENUM(Status)

    explicit CardPicture(QQuickItem* parent = nullptr);

    [[nodiscard]] CardServices* services() const { return m_services; }
    void setServices(CardServices* services);
    [[nodiscard]] QString source() const { return m_source; }
    void setSource(const QString& source);
    [[nodiscard]] QColor blockColor() const { return m_blockColor; }
    void setBlockColor(const QColor& color);
    [[nodiscard]] Status status() const { return m_status; }
    [[nodiscard]] const QImage& image() const { return m_image; }
    [[nodiscard]] static qreal aspect() { return kAspect; }

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void servicesChanged();
    void sourceChanged();
    void blockColorChanged();
    void statusChanged();

private:
    void load();
    void setStatus(Status status);

    QPointer<CardServices> m_services;
    QString m_source;
    QColor m_blockColor{0x25, 0x2a, 0x35};
    QImage m_image;
    Status m_status = Status::Empty;
    quint64 m_generation = 0;
};

} // namespace hl::cards
