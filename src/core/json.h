#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace hl {

// Parses JSON text of any type, scalars included; nothing when the text is not exactly one value.
[[nodiscard]] std::optional<QJsonValue> parseJsonText(const QString& text);
[[nodiscard]] std::optional<QJsonValue> parseJsonText(const QByteArray& utf8);

// Compact JSON text of a value of any type.
[[nodiscard]] QString jsonText(const QJsonValue& value);
[[nodiscard]] QByteArray jsonBytes(const QJsonValue& value);

} // namespace hl
