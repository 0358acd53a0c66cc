#pragma once

#include "video/quad.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace hl::video {

// The keystone editor's rules: four working corners (top-left, top-right, bottom-right,
// bottom-left, in the picture's rotated orientation) dragged in the picture frame, whether they
// enclose a play area straightening can use, and the texts of the handles. The working corners
// start from the initial ones and, once the player drags, stay the player's until the editor
// closes, whatever the initial corners are set to meanwhile.
class KeystoneEditorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // Where the editor starts: a list of four points, or null for the default corners.
    Q_PROPERTY(QVariant initialCorners READ initialCorners WRITE setInitialCorners NOTIFY initialCornersChanged)
    Q_PROPERTY(QSizeF editorSize READ editorSize WRITE setEditorSize NOTIFY frameChanged)
    Q_PROPERTY(QSize pictureSize READ pictureSize WRITE setPictureSize NOTIFY frameChanged)
    Q_PROPERTY(QRectF pictureFrame READ pictureFrame NOTIFY frameChanged)
    Q_PROPERTY(QVariantList corners READ corners NOTIFY cornersChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY cornersChanged)
    Q_PROPERTY(bool canStop READ canStop NOTIFY initialCornersChanged)
    Q_PROPERTY(QString invalidText READ invalidText NOTIFY cornersChanged)
    // Per handle: its accessible name, and its value text ("12%, 88%").
    Q_PROPERTY(QStringList handleNames READ handleNames CONSTANT)
    Q_PROPERTY(QStringList handleValues READ handleValues NOTIFY cornersChanged)

public:
    explicit KeystoneEditorModel(QObject* parent = nullptr);

    [[nodiscard]] QVariant initialCorners() const { return m_initial; }
    void setInitialCorners(const QVariant& corners);
    [[nodiscard]] QSizeF editorSize() const { return m_editorSize; }
    void setEditorSize(QSizeF size);
    [[nodiscard]] QSize pictureSize() const { return m_pictureSize; }
    void setPictureSize(QSize size);
    [[nodiscard]] QRectF pictureFrame() const;
    [[nodiscard]] QVariantList corners() const;
    [[nodiscard]] const Quad& quad() const { return m_quad; }
    [[nodiscard]] bool valid() const { return quadFitsForStraightening(m_quad); }
    // "Stop straightening" is offered only to an editor opened with corners.
    [[nodiscard]] bool canStop() const { return m_initial.isValid() && !m_initial.isNull(); }
    [[nodiscard]] QString invalidText() const;

    // The dragged corner follows the pointer (in editor coordinates), held inside the picture.
    Q_INVOKABLE void dragTo(int corner, QPointF pointer);
    [[nodiscard]] static QStringList handleNames();
    [[nodiscard]] QStringList handleValues() const;

Q_SIGNALS:
    void initialCornersChanged();
    void frameChanged();
    void cornersChanged();

private:
    QVariant m_initial;
    Quad m_quad = kDefaultQuad;
    bool m_dragged = false;
    QSizeF m_editorSize;
    QSize m_pictureSize;
};

} // namespace hl::video
