/*
 * Keeps the video texts' include out of the widely used header.
 */
#include "app/apptexts.h"

#include "video/videotexts.h"

namespace hl::app {

QString AppTexts::cameraCheck()
{
    return video::texts::cameraCheck();
}

} // namespace hl::app
