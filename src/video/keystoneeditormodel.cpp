/*
 * Keeps four corners as fractions of the picture and turns pointer positions into them. Both sizes
 * feed pictureFrame, which dragTo uses to convert editor coordinates, so a drag has no effect
 * until the frame has an area. The first accepted drag sets m_dragged, after which
 * setInitialCorners still records its value but leaves the working corners alone.
 */
#include "video/keystoneeditormodel.h"

#include "video/pictureframe.h"
#include "video/videotexts.h"

#include <algorithm>
#include <cmath>

namespace hl::video {

KeystoneEditorModel::KeystoneEditorModel(QObject* parent) : QObject(parent) { }

void KeystoneEditorModel::setInitialCorners(const QVariant& corners)
{
    // Validity is compared too because canStop depends on it.
    if (corners == m_initial && m_initial.isValid() == corners.isValid())
        return;
    m_initial = corners;
    Q_EMIT initialCornersChanged();
    // The corners being dragged are the player's until saved or cancelled.
    if (m_dragged)
        return;
    const QVariantList list = corners.toList();
    // A null value or a list of other than four entries leaves these defaults in place.
    Quad quad = kDefaultQuad;
    if (list.size() == 4)
        for (int i = 0; i < 4; ++i)
            quad[i] = list[i].toPointF();
    if (quad == m_quad)
        return;
    m_quad = quad;
    Q_EMIT cornersChanged();
}

void KeystoneEditorModel::setEditorSize(QSizeF size)
{
    if (size == m_editorSize)
        return;
    m_editorSize = size;
    Q_EMIT frameChanged();
}

void KeystoneEditorModel::setPictureSize(QSize size)
{
    if (size == m_pictureSize)
        return;
    m_pictureSize = size;
    Q_EMIT frameChanged();
}

QRectF KeystoneEditorModel::pictureFrame() const
{
    return video::pictureFrame(m_editorSize, QSizeF(m_pictureSize));
}

QVariantList KeystoneEditorModel::corners() const
{
    QVariantList list;
    for (const QPointF& p : m_quad)
        list.append(p);
    return list;
}

QString KeystoneEditorModel::invalidText() const
{
    return valid() ? QString() : texts::keystoneInvalid();
}

void KeystoneEditorModel::dragTo(int corner, QPointF pointer)
{
    if (corner < 0 || corner > 3)
        return;
    const QRectF frame = pictureFrame();
    // Written as negated comparisons so that NaN is turned away along with zero and negative sizes
    // before the divisions.
    if (!(frame.width() > 0) || !(frame.height() > 0))
        return;
    // With the frame's left edge at 100 and a width of 400, pointer x 200 gives 0.25, and x 50
    // gives -0.125, held at 0.
    const QPointF next(std::clamp((pointer.x() - frame.left()) / frame.width(), 0.0, 1.0),
                       std::clamp((pointer.y() - frame.top()) / frame.height(), 0.0, 1.0));
    // Set even when the corner stays where it is, so a drag without movement also shields the
    // corners from setInitialCorners.
    m_dragged = true;
    if (next == m_quad[corner])
        return;
    m_quad[corner] = next;
    Q_EMIT cornersChanged();
}

QStringList KeystoneEditorModel::handleNames()
{
    QStringList names;
    for (int i = 0; i < 4; ++i)
        names.append(texts::cornerHandleName(i));
    return names;
}

QStringList KeystoneEditorModel::handleValues() const
{
    QStringList values;
    // lround rounds halves away from zero: 0.125 becomes 12.5 and shows as 13%.
    for (const QPointF& p : m_quad)
        values.append(QStringLiteral("%1%, %2%").arg(std::lround(p.x() * 100)).arg(std::lround(p.y() * 100)));
    return values;
}

} // namespace hl::video
