#pragma once

#include <QList>
#include <QPointF>
#include <QQuaternion>
#include <QVector3D>

namespace hl::dice {

// The solid of a die (4, 6, 8, 10, 12 or 20 sides) centred on the origin, with its numbering. Most
// dice are read by the face on top and carry their numbers on the faces (face i shows i + 1); a
// d4 is read by the corner on top and shows each corner's number near that corner of the three
// faces that meet there (corner i is i + 1).
class DieShape {
public:
    // The die of that many sides with the given circumradius; any other count gives a d6.
    DieShape(int sides, float radius);

    [[nodiscard]] int sides() const { return m_sides; }
    [[nodiscard]] const QList<QVector3D>& vertices() const { return m_vertices; }
    // Each face's corners, counter-clockwise seen from outside.
    [[nodiscard]] const QList<QList<int>>& faces() const { return m_faces; }
    [[nodiscard]] const QList<QVector3D>& normals() const { return m_normals; }
    // Where each corner of each face lies in the face's square of the label picture (0 to 1).
    [[nodiscard]] const QList<QList<QPointF>>& faceLayouts() const { return m_layouts; }
    // The directions the numbers are read along: face normals, or the corners of a d4.
    [[nodiscard]] QList<QVector3D> readings() const;
    // The number read when `up` (in the die's own frame) points up.
    [[nodiscard]] int valueUp(const QVector3D& up) const;
    // A turn of the die onto itself after which it reads `value` where it now reads
    // valueUp(up): the die looks the same, only its numbers moved.
    [[nodiscard]] QQuaternion turnToShow(int value, const QVector3D& up) const;

private:
    void facesFromNormals(const QList<QVector3D>& normals);
    void layOutFaces();
    [[nodiscard]] bool mapsOntoItself(const QQuaternion& turn) const;

    int m_sides = 6;
    QList<QVector3D> m_vertices;
    QList<QList<int>> m_faces;
    QList<QVector3D> m_normals;
    QList<QList<QPointF>> m_layouts;
};

} // namespace hl::dice
