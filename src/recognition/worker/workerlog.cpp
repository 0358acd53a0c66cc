/*
 * Holds the single definition of the category that the header declares.
 */
#include "recognition/worker/workerlog.h"

namespace hl::recognition {
Q_LOGGING_CATEGORY(lcWorker, "hearthlark.recognition.worker")
} // namespace hl::recognition
