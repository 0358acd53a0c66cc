/*
 * Turns an error code into a short fixed English text, through a switch without a default branch
 * so that compilers that warn about unhandled enumerators can point out a code that has no text.
 */
#include "game/crdt/updateerror.h"

namespace hl::game::crdt {

QString updateErrorText(UpdateError error)
{
    switch (error) {
    case UpdateError::None: return QStringLiteral("no error");
    case UpdateError::Truncated: return QStringLiteral("update is truncated");
    case UpdateError::UnsupportedVersion: return QStringLiteral("unsupported update version");
    case UpdateError::BadNumber: return QStringLiteral("malformed number in update");
    case UpdateError::BadValue: return QStringLiteral("malformed value in update");
    case UpdateError::TooDeep: return QStringLiteral("value nested too deeply");
    case UpdateError::BadSize: return QStringLiteral("size exceeds the update");
    case UpdateError::BadReference: return QStringLiteral("bad reference in update");
    case UpdateError::Unordered: return QStringLiteral("update sections out of order");
    case UpdateError::TrailingBytes: return QStringLiteral("trailing bytes after update");
    case UpdateError::Destroyed: return QStringLiteral("document destroyed");
    }
    // Reached only when the value matches none of the cases above, such as a number cast to the
    // enum, so the caller gets a text even then.
    return QStringLiteral("unknown error");
}

} // namespace hl::game::crdt
