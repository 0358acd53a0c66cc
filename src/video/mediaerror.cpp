/*
 * Picks the text shown for a failure by its kind; the stored message is used for Other and ignored
 * for the three named kinds.
 */
#include "video/mediaerror.h"

#include "video/videotexts.h"

namespace hl::video {

QString MediaError::text() const
{
    switch (kind) {
    case Kind::PermissionDenied:
        return texts::permissionDenied();
    case Kind::NotFound:
        return texts::deviceNotFound();
    case Kind::InUse:
        return texts::deviceInUse();
    case Kind::Other:
        break;
    }
    return message;
}

} // namespace hl::video
