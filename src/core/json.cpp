#include "core/json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace hl {

std::optional<QJsonValue> parseJsonText(const QByteArray& utf8)
{
    // QJsonDocument only takes an object or an array at the top: wrap the text in one.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson("[" + utf8 + "]", &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

std::optional<QJsonValue> parseJsonText(const QString& text)
{
    return parseJsonText(text.toUtf8());
}

QByteArray jsonBytes(const QJsonValue& value)
{
    QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

QString jsonText(const QJsonValue& value)
{
    return QString::fromUtf8(jsonBytes(value));
}

} // namespace hl
