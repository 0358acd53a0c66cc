#pragma once

#include <QLoggingCategory>

namespace hl::server {
// Joins, leaves and refusals; never message contents, names or credentials.
Q_DECLARE_LOGGING_CATEGORY(lcServer)
} // namespace hl::server
