#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace hl::seat {

// The step of a stepper or life button: 1, or 5 while Shift is held, in the given direction.
class StepKeys : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    [[nodiscard]] static int stepOf(int direction, Qt::KeyboardModifiers modifiers);
    // With the modifiers held now (the last input event's).
    Q_INVOKABLE static int step(int direction);
};

} // namespace hl::seat
