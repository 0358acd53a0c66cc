/*
 * Defines the logging category that the video code's messages go through.
 */
#include "video/videolog.h"

namespace hl::video {
Q_LOGGING_CATEGORY(lcVideo, "hearthlark.video")
} // namespace hl::video
