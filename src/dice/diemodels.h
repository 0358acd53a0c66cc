#pragma once

#include <QColor>
#include <QQuick3DGeometry>
#include <QQuick3DTextureData>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace hl::dice {

// The circumradius of a die, in scene units (pixels of the stage); a d4 is larger, its solid
// being the smallest for its radius.
inline constexpr float kDieRadius = 34.f;
[[nodiscard]] constexpr float dieRadius(int sides)
{
    return sides == 4 ? kDieRadius * 1.4f : kDieRadius;
}

// The solid of one die for its Model: flat faces, each mapped onto its square of DieLabels.
class DieGeometry : public QQuick3DGeometry {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int sides READ sides WRITE setSides NOTIFY sidesChanged)
    // The same solid as a mesh file, for the die's collision shape.
    Q_PROPERTY(QUrl meshSource READ meshSource NOTIFY sidesChanged)

public:
    explicit DieGeometry(QQuick3DObject* parent = nullptr);
    [[nodiscard]] int sides() const { return m_sides; }
    void setSides(int sides);
    [[nodiscard]] QUrl meshSource() const;

Q_SIGNALS:
    void sidesChanged();

private:
    void rebuild();
    int m_sides = 6;
};

// The numbers of one die, in the colours of the throw: one square per face, in face order.
class DieLabels : public QQuick3DTextureData {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int sides READ sides WRITE setSides NOTIFY changed)
    Q_PROPERTY(QColor pipColor READ pipColor WRITE setPipColor NOTIFY changed)
    Q_PROPERTY(QColor bodyColor READ bodyColor WRITE setBodyColor NOTIFY changed)

public:
    explicit DieLabels(QQuick3DObject* parent = nullptr);
    [[nodiscard]] int sides() const { return m_sides; }
    void setSides(int sides);
    [[nodiscard]] QColor pipColor() const { return m_pip; }
    void setPipColor(const QColor& colour);
    [[nodiscard]] QColor bodyColor() const { return m_body; }
    void setBodyColor(const QColor& colour);

Q_SIGNALS:
    void changed();

private:
    void redraw();
    int m_sides = 6;
    QColor m_pip = Qt::white;
    QColor m_body = Qt::black;
};

} // namespace hl::dice
