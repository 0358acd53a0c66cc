/*
 * Builds what a die needs to be drawn and to collide: a triangle solid, the same solid as a mesh
 * file, and a picture with its numbers. All three start from a DieShape, whose face order decides
 * which square of the picture a face is mapped onto. The solid and the picture are made by
 * separate classes that share no state, so they match only while both have the same number of
 * sides and use the same grid. A changed property rebuilds its data at once and then signals.
 */
#include "dice/diemodels.h"

#include "dice/dieshape.h"

#include <QtQuick3DUtils/private/qssgmesh_p.h>

#include <QFile>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>

namespace hl::dice {

namespace {

// Side of a label square in pixels; the font sizes in redraw are fractions of it.
constexpr int kCell = 128;

// The label picture is a grid of squares, one per face.
int columns(int faces)
{
    // Rounding the root up leaves room for all faces in a nearly square grid: 20 faces give 5
    // columns, 6 give 3.
    return int(std::ceil(std::sqrt(double(faces))));
}

QPointF atlasPoint(int face, int faces, QPointF inCell)
{
    // Rows are rounded up too: 20 faces in 5 columns take 24 / 5 = 4 rows. The middle of face 7
    // lies in column 2, row 1, at (2.5 / 5, 1.5 / 4) = (0.5, 0.375). redraw repeats this grid, and
    // a change to one alone would put numbers on the wrong faces.
    const int cols = columns(faces);
    const int rows = (faces + cols - 1) / cols;
    return {(face % cols + inCell.x()) / cols, (face / cols + inCell.y()) / rows};
}

// Eight packed floats, 32 bytes in all. The attribute offsets in rebuild (0, 3 and 6 floats) and
// the position offset in the mesh file depend on this order.
struct Vertex {
    float x, y, z, nx, ny, nz, u, v;
};

QList<Vertex> triangles(const DieShape& shape)
{
    // Corners are repeated for each triangle instead of indexed, because faces that meet at a
    // corner need their own normal and label position there.
    QList<Vertex> out;
    const int faces = int(shape.faces().size());
    for (int f = 0; f < faces; ++f) {
        const QList<int>& face = shape.faces()[f];
        const QVector3D& n = shape.normals()[f];
        const auto vertex = [&](int corner) {
            const QVector3D& p = shape.vertices()[face[corner]];
            const QPointF uv = atlasPoint(f, faces, shape.faceLayouts()[f][corner]);
            return Vertex{p.x(), p.y(), p.z(), n.x(), n.y(), n.z(), float(uv.x()), float(uv.y())};
        };
        // A fan around corner 0, which works because the faces are convex. A pentagon gives 3
        // triangles, so a d12 has 12 * 3 * 3 = 108 vertices.
        for (int corner = 1; corner + 1 < face.size(); ++corner)
            out << vertex(0) << vertex(corner) << vertex(corner + 1);
    }
    return out;
}

// Writes the die's solid once per process into a mesh file the physics can cook a hull from.
QUrl writeMeshFile(int sides)
{
    // The directory deletes itself and its files when the process ends, so a returned URL is good
    // for this run alone.
    static QTemporaryDir dir;
    static QHash<int, QUrl> written;
    if (const auto found = written.constFind(sides); found != written.constEnd())
        return *found;
    const QList<Vertex> vertices = triangles(DieShape(sides, dieRadius(sides)));
    QSSGMesh::RuntimeMeshData data;
    data.m_vertexBuffer = QByteArray(reinterpret_cast<const char*>(vertices.constData()),
                                     qsizetype(vertices.size() * sizeof(Vertex)));
    // The stride steps over the normal and label position, which the mesh file does not declare.
    data.m_stride = sizeof(Vertex);
    data.m_attributeCount = 1;
    data.m_attributes[0].semantic = QSSGMesh::RuntimeMeshData::Attribute::PositionSemantic;
    data.m_attributes[0].offset = 0;
    data.m_primitiveType = QSSGMesh::Mesh::DrawMode::Triangles;
    QSSGMesh::Mesh::Subset subset;
    subset.count = quint32(vertices.size());
    const float radius = dieRadius(sides);
    subset.bounds.min = QVector3D(-radius, -radius, -radius);
    subset.bounds.max = QVector3D(radius, radius, radius);
    data.m_subsets << subset;
    QString error;
    const QSSGMesh::Mesh mesh = QSSGMesh::Mesh::fromRuntimeData(data, &error);
    const QString path = dir.filePath(QStringLiteral("d%1.mesh").arg(sides));
    QFile file(path);
    // A failure is not entered in the table, so the next request for this die tries again.
    if (!mesh.isValid() || !dir.isValid() || !file.open(QIODevice::WriteOnly)) {
        qWarning("die mesh not written: %s", qPrintable(error));
        return {};
    }
    mesh.save(&file);
    return *written.insert(sides, QUrl::fromLocalFile(path));
}

} // namespace

DieGeometry::DieGeometry(QQuick3DObject* parent) : QQuick3DGeometry(parent)
{
    // setSides returns early for the default of 6, so the first solid has to be built here.
    rebuild();
}

void DieGeometry::setSides(int sides)
{
    if (sides == m_sides)
        return;
    m_sides = sides;
    rebuild();
    Q_EMIT sidesChanged();
}

QUrl DieGeometry::meshSource() const
{
    // DieShape turns an unsupported count into 6 before the lookup, so 7 sides share the file
    // d6.mesh.
    return writeMeshFile(DieShape(m_sides, kDieRadius).sides());
}

void DieGeometry::rebuild()
{
    const float radius = dieRadius(m_sides);
    const QList<Vertex> vertices = triangles(DieShape(m_sides, radius));
    // Drops the attributes of the previous solid; without it the calls below would add to them.
    clear();
    setStride(sizeof(Vertex));
    setPrimitiveType(PrimitiveType::Triangles);
    addAttribute(Attribute::PositionSemantic, 0, Attribute::F32Type);
    addAttribute(Attribute::NormalSemantic, 3 * sizeof(float), Attribute::F32Type);
    addAttribute(Attribute::TexCoord0Semantic, 6 * sizeof(float), Attribute::F32Type);
    setVertexData(QByteArray(reinterpret_cast<const char*>(vertices.constData()),
                             qsizetype(vertices.size() * sizeof(Vertex))));
    setBounds(QVector3D(-radius, -radius, -radius), QVector3D(radius, radius, radius));
    update();
}

DieLabels::DieLabels(QQuick3DObject* parent) : QQuick3DTextureData(parent)
{
    redraw();
}

void DieLabels::setSides(int sides)
{
    if (sides == m_sides)
        return;
    m_sides = sides;
    redraw();
    Q_EMIT changed();
}

void DieLabels::setPipColor(const QColor& colour)
{
    if (colour == m_pip)
        return;
    m_pip = colour;
    redraw();
    Q_EMIT changed();
}

void DieLabels::setBodyColor(const QColor& colour)
{
    if (colour == m_body)
        return;
    m_body = colour;
    redraw();
    Q_EMIT changed();
}

void DieLabels::redraw()
{
    const DieShape shape(m_sides, kDieRadius);
    const int faces = int(shape.faces().size());
    const int cols = columns(faces);
    const int rows = (faces + cols - 1) / cols;
    // Four bytes a pixel leave no padding at the row ends, so the bytes can be handed over whole
    // below.
    QImage image(cols * kCell, rows * kCell, QImage::Format_RGBA8888);
    image.fill(m_body);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(m_pip);
    QFont font;
    font.setBold(true);
    const auto drawNumber = [&](int number, QPointF at, double angle, int pixels) {
        font.setPixelSize(pixels);
        painter.setFont(font);
        painter.save();
        painter.translate(at);
        painter.rotate(angle);
        // Centred on the translated origin, so the rotation turns a number about its own middle.
        const QRectF box(-pixels, -pixels * 0.6, 2 * pixels, 1.2 * pixels);
        painter.drawText(box, Qt::AlignCenter, QString::number(number));
        // 6 and 9 read the same upside down: a bar under them tells which way is up.
        if ((number == 6 || number == 9) && m_sides > 6)
            painter.fillRect(QRectF(-pixels * 0.25, pixels * 0.5, pixels * 0.5, pixels * 0.08), m_pip);
        painter.restore();
    };
    for (int f = 0; f < faces; ++f) {
        const QPointF origin(f % cols * kCell, f / cols * kCell);
        const QList<QPointF>& layout = shape.faceLayouts()[f];
        if (m_sides == 4) {
            // Each corner's number near that corner, its top toward the corner.
            QPointF centre;
            for (const QPointF& p : layout)
                centre += p / layout.size();
            for (int corner = 0; corner < layout.size(); ++corner) {
                const QPointF towards = layout[corner] - centre;
                const QPointF at = origin + (centre + towards * 0.5) * kCell;
                // Zero when the corner is straight above the centre and 90 when it is to the
                // right; the painter turns clockwise because its y axis points down.
                const double angle = std::atan2(towards.x(), -towards.y()) * 180 / M_PI;
                drawNumber(shape.faces()[f][corner] + 1, at, angle, kCell / 4);
            }
        } else {
            // With 128-pixel squares this gives 32 pixels for a d20, 38 for a d10 or d12 and 51
            // for a d6 or d8.
            const int pixels = m_sides >= 20 ? kCell / 4 : m_sides >= 10 ? kCell * 3 / 10 : kCell * 2 / 5;
            QPointF centre;
            for (const QPointF& p : layout)
                centre += p / layout.size();
            drawNumber(f + 1, origin + centre * kCell, 0, pixels);
        }
    }
    // Painting has to be finished before the image's bytes are read.
    painter.end();
    setSize(image.size());
    setFormat(Format::RGBA8);
    setHasTransparency(false);
    setTextureData(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
}

} // namespace hl::dice
