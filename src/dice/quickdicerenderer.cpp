/*
 * Throws dice in a QML world and makes them show numbers that were decided beforehand. initialise
 * creates the world and has to succeed before roll can work. roll hands over random starting poses
 * and starts a timer; poll compares successive poses until the dice rest or time runs out, and
 * land then turns the numbering on each die instead of the die itself. The pending callback is
 * held in m_done, which land calls and clear drops.
 */
#include "dice/quickdicerenderer.h"

#include "dice/dieshape.h"
#include "dice/diemodels.h"

#include <QJSValue>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRandomGenerator>
#include <QVariantMap>

#include <algorithm>

namespace hl::dice {

namespace {

// The throw's strength: how hard the dice leave the hand.
constexpr double kThrowStrength = 1.3;

double between(double low, double high)
{
    return low + QRandomGenerator::global()->generateDouble() * (high - low);
}

} // namespace

QuickDiceRenderer::QuickDiceRenderer(QQuickItem& stage) : m_stage(&stage)
{
    m_poll.setInterval(kPollMs);
    QObject::connect(&m_poll, &QTimer::timeout, m_lifetime.context(), [this] { poll(); });
}

QuickDiceRenderer::~QuickDiceRenderer()
{
    // Closed before the world goes, so that the timer and the posted callback are cut off first.
    // Deleting a null world does nothing.
    m_lifetime.close();
    delete m_world.data();
}

void QuickDiceRenderer::initialise(Done done)
{
    // The stage, or the nearest item above it, made by QML.
    QQuickItem* made = m_stage;
    // The stage itself may have been created from C++ and have no engine, so its parents are tried
    // in turn.
    while (made && !qmlEngine(made))
        made = made->parentItem();
    QQmlEngine* engine = made ? qmlEngine(made) : nullptr;
    if (!engine) {
        done(QStringLiteral("the dice stage is not in a view"));
        return;
    }
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Hearthlark/Dice/DiceWorld.qml")));
    QObject* object = component.isReady() ? component.create(qmlContext(made)) : nullptr;
    auto* world = qobject_cast<QQuickItem*>(object);
    if (!world) {
        // An object that is not an item has no owner yet; when nothing was created this deletes
        // null.
        delete object;
        done(component.errorString().trimmed().isEmpty() ? QStringLiteral("the dice world is not an item")
                                                         : component.errorString().trimmed());
        return;
    }
    world->setParentItem(m_stage);
    // Hidden until the first roll, so an idle world does not cover the stage.
    world->setVisible(false);
    m_world = world;
    // Ready once the caller's turn is over, as a loaded renderer would be.
    m_lifetime.post([done = std::move(done)] { done(std::nullopt); });
}

void QuickDiceRenderer::setColours(const DiceColours& colours)
{
    if (!m_world)
        return;
    m_world->setProperty("pipColor", colours.pip);
    m_world->setProperty("bodyColor", colours.body);
    m_world->setProperty("outlineColor", colours.outline);
}

void QuickDiceRenderer::roll(const ThrowRequest& request, Done done)
{
    if (!m_world) {
        done(QStringLiteral("the dice world is gone"));
        return;
    }
    m_request = request;
    m_done = std::move(done);
    // From the bottom edge of the stage towards its top, spread over a row; scene units are the
    // stage's pixels with the origin at its centre.
    const double width = std::max(200.0, m_stage->width());
    const double height = std::max(200.0, m_stage->height());
    QVariantList dice;
    const int count = int(request.values.size());
    for (int i = 0; i < count; ++i) {
        // Three dice on a stage 800 wide take min(480, 3 * 2.4 * 34) = 244.8 and start at -122.4,
        // 0 and 122.4; ten dice are held to 480.
        const double spread = std::min(width * 0.6, count * 2.4 * kDieRadius);
        // A single die is handled apart, as the even spacing would divide by zero.
        const double x = count == 1 ? between(-40, 40) : -spread / 2 + spread * i / (count - 1);
        // The dice start near the bottom edge and fly toward negative z. On a stage 600 high they
        // start at z = 232 with a z velocity between -702 and -1014.
        dice << QVariantMap{
            {QStringLiteral("sides"), request.sides},
            {QStringLiteral("position"), QVector3D(float(x), float(kDieRadius * 3 + between(0, 60)),
                                                   float(height / 2 - kDieRadius * 2))},
            {QStringLiteral("rotation"), QVector3D(float(between(0, 360)), float(between(0, 360)), float(between(0, 360)))},
            {QStringLiteral("velocity"), QVector3D(float(between(-250, 250) * kThrowStrength), float(between(0, 200)),
                                                   float(-between(0.9, 1.3) * height * kThrowStrength))},
            {QStringLiteral("spin"), QVector3D(float(between(-900, 900)), float(between(-900, 900)), float(between(-900, 900)))},
        };
    }
    m_world->setProperty("dice", dice);
    m_world->setVisible(true);
    m_world->setProperty("running", true);
    // Poses of the previous throw must not be compared with this one; with the lists empty, the
    // first sample of a die counts as moving.
    m_lastPositions.clear();
    m_lastRotations.clear();
    m_still = 0;
    m_since.start();
    m_poll.start();
}

void QuickDiceRenderer::clear()
{
    m_poll.stop();
    // A throw that is given up never reports back.
    m_done = nullptr;
    if (!m_world)
        return;
    m_world->setProperty("running", false);
    m_world->setProperty("dice", QVariantList());
    m_world->setVisible(false);
}

QList<QObject*> QuickDiceRenderer::bodies() const
{
    QList<QObject*> out;
    if (!m_world)
        return out;
    QVariant list;
    QMetaObject::invokeMethod(m_world, "bodies", Q_RETURN_ARG(QVariant, list));
    // An array returned by a QML function can arrive wrapped as a script value or as a plain list,
    // so both forms are read.
    if (list.canConvert<QJSValue>()) {
        const QJSValue array = list.value<QJSValue>();
        const int length = array.property(QStringLiteral("length")).toInt();
        for (int i = 0; i < length; ++i)
            out << array.property(quint32(i)).toQObject();
        return out;
    }
    for (const QVariant& body : list.toList())
        out << body.value<QObject*>();
    return out;
}

void QuickDiceRenderer::poll()
{
    const QList<QObject*> dice = bodies();
    // Nothing is compared until the world holds one body for each requested value.
    if (dice.size() != m_request.values.size())
        return;
    QList<QVector3D> positions;
    QList<QQuaternion> rotations;
    for (QObject* die : dice) {
        positions << die->property("position").value<QVector3D>();
        rotations << die->property("rotation").value<QQuaternion>();
    }
    bool still = m_lastPositions.size() == positions.size();
    for (qsizetype i = 0; still && i < positions.size(); ++i) {
        // At rest means moved by less than one unit and turned by less than about 1.6 degrees
        // since the last poll. The absolute value is needed because a quaternion and its negative
        // are the same rotation.
        still = (positions[i] - m_lastPositions[i]).length() < 1.f
            && std::abs(QQuaternion::dotProduct(rotations[i], m_lastRotations[i])) > 0.9999f;
    }
    m_lastPositions = positions;
    m_lastRotations = rotations;
    // Still polls have to follow one another, so a die that pauses and tips over starts the count
    // again.
    m_still = still ? m_still + 1 : 0;
    // A die still rocking on an edge by then is read as it lies.
    if (m_still >= kStillPolls || m_since.elapsed() >= kLongestFlightMs)
        land();
}

void QuickDiceRenderer::land()
{
    m_poll.stop();
    const QList<QObject*> dice = bodies();
    // turnToShow depends on directions and not on size, so the common radius also serves the
    // larger d4.
    const DieShape shape(m_request.sides, kDieRadius);
    for (qsizetype i = 0; i < dice.size() && i < m_request.values.size(); ++i) {
        const QQuaternion rotation = dice[i]->property("rotation").value<QQuaternion>();
        // The world's up direction in the die's own frame. An unrotated d6 reads 3 here, so for a
        // requested 5 the face turn brings 5 to that place.
        const QVector3D up = rotation.inverted().rotatedVector(QVector3D(0, 1, 0));
        dice[i]->setProperty("faceTurn", shape.turnToShow(m_request.values[i], up));
    }
    m_world->setProperty("running", false);
    // Emptied before the call, so a callback that starts another throw keeps the m_done it sets.
    if (Done done = std::exchange(m_done, nullptr))
        done(std::nullopt);
}

} // namespace hl::dice
