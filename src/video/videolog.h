#pragma once

#include <QLoggingCategory>

namespace hl::video {
// Diagnostics of sources, stages, the microphone and the picture controls.
Q_DECLARE_LOGGING_CATEGORY(lcVideo)
} // namespace hl::video
