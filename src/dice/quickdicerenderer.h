#pragma once

#include "core/lifetime.h"
#include "dice/dicepresenter.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QQuaternion>
#include <QTimer>
#include <QVector3D>

class QQuickItem;

namespace hl::dice {

// The dice thrown in Qt Quick 3D Physics on the overlay's stage (DiceWorld.qml). The dice fly and
// settle as the physics has them; each settled die is then turned onto itself (its shape looks
// the same) so that the number on top is the one asked for. Between throws the world is hidden
// and its physics stopped, so it draws and computes nothing.
class QuickDiceRenderer final : public DiceRenderer {
public:
    explicit QuickDiceRenderer(QQuickItem& stage);
    ~QuickDiceRenderer() override;

    void initialise(Done done) override;
    void setColours(const DiceColours& colours) override;
    void roll(const ThrowRequest& request, Done done) override;
    void clear() override;

    // How long the dice must lie still to count as landed.
    static constexpr int kPollMs = 100;
    static constexpr int kStillPolls = 3;
    // The longest flight: the dice are read as they lie then, well within the overlay's wait.
    static constexpr int kLongestFlightMs = 4000;

private:
    void poll();
    void land();
    [[nodiscard]] QList<QObject*> bodies() const;

    QPointer<QQuickItem> m_stage;
    QPointer<QQuickItem> m_world;
    ThrowRequest m_request;
    Done m_done;
    QTimer m_poll;
    QElapsedTimer m_since;
    QList<QVector3D> m_lastPositions;
    QList<QQuaternion> m_lastRotations;
    int m_still = 0;
    Lifetime m_lifetime;
};

} // namespace hl::dice
