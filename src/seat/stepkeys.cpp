/*
 * Signs the step by direction, where 0 counts as up; step() feeds the current keyboard modifiers
 * to stepOf().
 */
#include "stepkeys.h"

#include <QGuiApplication>

namespace hl::seat {

int StepKeys::stepOf(int direction, Qt::KeyboardModifiers modifiers)
{
    const int size = modifiers.testFlag(Qt::ShiftModifier) ? 5 : 1;
    return direction < 0 ? -size : size;
}

int StepKeys::step(int direction)
{
    return stepOf(direction, QGuiApplication::keyboardModifiers());
}

} // namespace hl::seat
