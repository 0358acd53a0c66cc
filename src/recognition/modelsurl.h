#pragma once

#include <QString>
#include <QUrl>

namespace hl::recognition {

// Where the recognition models are published: the signaling server's host under /models/, over
// https when signaling is wss and http otherwise, without the address's query or fragment.
[[nodiscard]] QUrl modelsUrl(const QString& signalUrl);

} // namespace hl::recognition
