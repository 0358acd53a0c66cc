#pragma once

#include <QLoggingCategory>

namespace hl::net {
// Diagnostics of signaling and the peer mesh; never message contents or credentials.
Q_DECLARE_LOGGING_CATEGORY(lcNet)
} // namespace hl::net
