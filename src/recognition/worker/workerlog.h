#pragma once

#include <QLoggingCategory>

namespace hl::recognition {
// Diagnostics of the recognition worker: model loading, the download cache, failed requests.
Q_DECLARE_LOGGING_CATEGORY(lcWorker)
} // namespace hl::recognition
