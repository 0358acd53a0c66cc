/*
 * Computes the solid of a die, its numbering, and the turn that makes a chosen number the one on
 * top. The constructor lists corners and outward face directions, scales the corners, finds the
 * corners of each face and then lays the faces out flat for the label picture. List positions
 * carry the numbering throughout, so reordering corners or directions renumbers dice. After
 * construction nothing changes: valueUp reads a pose, and turnToShow builds on it to find a
 * symmetry of the solid.
 */
#include "dice/dieshape.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace hl::dice {

namespace {

constexpr float kPhi = std::numbers::phi_v<float>;
constexpr float kTolerance = 1e-3f;

// All sign combinations of a point, without repeats. A zero component has no second sign, so (0,
// 1, phi) gives 4 points while (1, 1, 1) gives 8.
QList<QVector3D> signs(const QVector3D& v)
{
    QList<QVector3D> out;
    for (float sx : {1.f, -1.f})
        for (float sy : {1.f, -1.f})
            for (float sz : {1.f, -1.f}) {
                const QVector3D p(v.x() * sx, v.y() * sy, v.z() * sz);
                if (!std::any_of(out.begin(), out.end(), [&](const QVector3D& q) { return (q - p).length() < kTolerance; }))
                    out << p;
            }
    return out;
}

// The twelve corners of an icosahedron: the face directions of a d12 and the corners of a d20.
QList<QVector3D> icosahedron()
{
    return signs({0, 1, kPhi}) + signs({1, kPhi, 0}) + signs({kPhi, 0, 1});
}

// The twenty corners of the dodecahedron dual to that icosahedron: each points at the middle of
// one of its faces.
QList<QVector3D> dodecahedron()
{
    return signs({1, 1, 1}) + signs({0, kPhi, 1 / kPhi}) + signs({1 / kPhi, 0, kPhi}) + signs({kPhi, 1 / kPhi, 0});
}

} // namespace

DieShape::DieShape(int sides, float radius)
{
    QList<QVector3D> normals;
    switch (sides) {
    case 4:
        m_vertices = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
        // Face i lies opposite corner i, so its direction is the corner's reversed; face 0 holds
        // corners 1, 2 and 3.
        for (const QVector3D& v : m_vertices)
            normals << -v;
        break;
    case 8:
        m_vertices = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        normals = signs({1, 1, 1});
        break;
    case 10: {
        // A pentagonal trapezohedron: two apexes and two rings of five, the rings at the height
        // that makes each kite flat.
        const float apex = 1.1f;
        const float cos36 = std::cos(std::numbers::pi_v<float> / 5);
        // A kite is flat when (apex - ring) / (apex + ring) equals cos 36, since its two near
        // corners have their midpoint at distance cos 36 from the axis and its far corner at
        // distance 1. For an apex of 1.1 the ring height is about 0.116.
        const float ring = apex * (1 - cos36) / (1 + cos36);
        m_vertices = {{0, apex, 0}, {0, -apex, 0}};
        for (int k = 0; k < 5; ++k) {
            const float a = float(k) * 2 * std::numbers::pi_v<float> / 5;
            m_vertices << QVector3D(std::cos(a), ring, std::sin(a));
        }
        for (int k = 0; k < 5; ++k) {
            const float a = (float(k) + 0.5f) * 2 * std::numbers::pi_v<float> / 5;
            m_vertices << QVector3D(std::cos(a), -ring, std::sin(a));
        }
        // Upper and lower faces alternate, so odd numbers lie on the upper half and even ones on
        // the lower. Corners 2 to 6 are the upper ring, 7 to 11 the lower.
        for (int k = 0; k < 5; ++k) {
            const QVector3D& top = m_vertices[0];
            const QVector3D n = QVector3D::crossProduct(m_vertices[2 + k] - top, m_vertices[2 + (k + 1) % 5] - top);
            // The cross product may point inward; an upper face must point up, and a lower one
            // down.
            normals << (n.y() < 0 ? -n : n).normalized();
            const QVector3D& bottom = m_vertices[1];
            const QVector3D m = QVector3D::crossProduct(m_vertices[7 + k] - bottom, m_vertices[7 + (k + 1) % 5] - bottom);
            normals << (m.y() > 0 ? -m : m).normalized();
        }
        break;
    }
    case 12:
        m_vertices = dodecahedron();
        normals = icosahedron();
        break;
    case 20:
        m_vertices = icosahedron();
        normals = dodecahedron();
        break;
    default:
        // Changed before it is stored, so sides() reports 6 for an unsupported count.
        sides = 6;
        m_vertices = signs({1, 1, 1});
        normals = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        break;
    }
    m_sides = sides;
    // The farthest corner ends up at the radius. On a d10 those are the apexes, and the ring
    // corners stay at about 0.92 of it.
    const float longest = std::ranges::max(m_vertices, {}, &QVector3D::length).length();
    for (QVector3D& v : m_vertices)
        v *= radius / longest;
    facesFromNormals(normals);
    layOutFaces();
}

void DieShape::facesFromNormals(const QList<QVector3D>& normals)
{
    for (const QVector3D& direction : normals) {
        const QVector3D n = direction.normalized();
        // A face consists of the corners that reach farthest along its direction. The tolerance is
        // a fraction of that distance, so the result does not depend on the radius.
        float top = -1e9f;
        for (const QVector3D& v : m_vertices)
            top = std::max(top, QVector3D::dotProduct(v, n));
        QList<int> face;
        QVector3D centre;
        for (int i = 0; i < m_vertices.size(); ++i) {
            if (QVector3D::dotProduct(m_vertices[i], n) > top - kTolerance * top) {
                face << i;
                centre += m_vertices[i];
            }
        }
        centre /= float(face.size());
        const QVector3D e1 = (m_vertices[face[0]] - centre).normalized();
        // With e2 = n x e1, growing angles run counter-clockwise seen from outside, the order that
        // triangles needs.
        const QVector3D e2 = QVector3D::crossProduct(n, e1);
        const auto angle = [&](int i) {
            const QVector3D d = m_vertices[i] - centre;
            return std::atan2(QVector3D::dotProduct(d, e2), QVector3D::dotProduct(d, e1));
        };
        std::ranges::sort(face, {}, angle);
        m_faces << face;
        m_normals << n;
    }
}

void DieShape::layOutFaces()
{
    for (int f = 0; f < m_faces.size(); ++f) {
        const QList<int>& face = m_faces[f];
        const QVector3D& n = m_normals[f];
        QVector3D centre;
        for (int i : face)
            centre += m_vertices[i];
        centre /= float(face.size());
        // The first corner points up in the square, so the numbers stand the same way on each face.
        const QVector3D up = (m_vertices[face[0]] - centre).normalized();
        // With the normal toward the viewer this points to the viewer's right, so the numbers are
        // not mirrored.
        const QVector3D right = QVector3D::crossProduct(up, n);
        float reach = 0;
        for (int i : face)
            reach = std::max(reach, (m_vertices[i] - centre).length());
        QList<QPointF> layout;
        for (int i : face) {
            const QVector3D d = (m_vertices[i] - centre) / reach;
            // The factor 0.46 keeps the farthest corner 0.04 inside the square, and y is reversed
            // because pictures count downwards. A d6 face gets (0.5, 0.04), (0.04, 0.5), (0.5,
            // 0.96) and (0.96, 0.5).
            layout << QPointF(0.5 + 0.46 * QVector3D::dotProduct(d, right), 0.5 - 0.46 * QVector3D::dotProduct(d, up));
        }
        m_layouts << layout;
    }
}

QList<QVector3D> DieShape::readings() const
{
    if (m_sides != 4)
        return m_normals;
    QList<QVector3D> corners;
    for (const QVector3D& v : m_vertices)
        corners << v.normalized();
    return corners;
}

int DieShape::valueUp(const QVector3D& up) const
{
    const QList<QVector3D> directions = readings();
    // The direction closest to up wins, and the lower number on a tie. On a d6 with up = (0, 1, 0)
    // that is index 2, so it reads 3.
    int best = 0;
    for (int i = 1; i < directions.size(); ++i) {
        if (QVector3D::dotProduct(directions[i], up) > QVector3D::dotProduct(directions[best], up))
            best = i;
    }
    return best + 1;
}

bool DieShape::mapsOntoItself(const QQuaternion& turn) const
{
    const float tolerance = 1e-2f * m_vertices[0].length();
    return std::ranges::all_of(m_vertices, [&](const QVector3D& v) {
        const QVector3D moved = turn.rotatedVector(v);
        return std::ranges::any_of(m_vertices, [&](const QVector3D& w) { return (moved - w).length() < tolerance; });
    });
}

QQuaternion DieShape::turnToShow(int value, const QVector3D& up) const
{
    const QList<QVector3D> directions = readings();
    // A number the die does not have gives the identity, which moves nothing.
    if (value < 1 || value > directions.size())
        return {};
    const QVector3D from = directions[value - 1];
    const QVector3D to = directions[valueUp(up) - 1];
    // To show 5 on a d6 that reads 3, this turns (0, 0, 1) onto (0, 1, 0). On other solids the
    // corners may still miss each other after the tilt.
    const QQuaternion tilt = QQuaternion::rotationTo(from, to);
    // Then a turn about the reading direction that lands every corner on a corner.
    const QVector3D axis = to.normalized();
    // The corner farthest from the reading direction, so that its angle around the axis is well
    // defined.
    const QVector3D reference = std::ranges::max(m_vertices, {}, [&](const QVector3D& v) {
        return QVector3D::crossProduct(v, from).length();
    });
    const QVector3D moved = tilt.rotatedVector(reference);
    const QVector3D a = moved - axis * QVector3D::dotProduct(moved, axis);
    for (const QVector3D& w : m_vertices) {
        const QVector3D b = w - axis * QVector3D::dotProduct(w, axis);
        // A turn about the axis keeps a corner's height along it, so corners at another height
        // cannot be targets; one on the axis has no angle.
        if (std::abs(QVector3D::dotProduct(w, axis) - QVector3D::dotProduct(moved, axis)) > 1e-2f * w.length()
            || b.length() < 1e-4f)
            continue;
        const float angle = std::atan2(QVector3D::dotProduct(QVector3D::crossProduct(a, b), axis),
                                       QVector3D::dotProduct(a, b));
        const QQuaternion turn = QQuaternion::fromAxisAndAngle(axis, angle * 180 / std::numbers::pi_v<float>) * tilt;
        // One matching corner does not prove that the rest match, so the whole solid is tested.
        if (mapsOntoItself(turn))
            return turn;
    }
    return {};
}

} // namespace hl::dice
