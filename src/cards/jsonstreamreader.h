#pragma once

#include <QByteArrayView>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <vector>

namespace hl::cards {

// Reads JSON text (RFC 8259, UTF-8) one value at a time in the order of the text, so that object
// members come in the order the sender wrote them; QJsonObject sorts its keys, which loses the
// order of a deck service's cards. Nesting deeper than kMaxDepth fails. After a failure every
// call fails and error() says what and where.
//
//     JsonStreamReader json(text);
//     QString key;
//     if (json.enterObject())
//         while (json.nextMember(key))
//             if (key == "name")
//                 name = json.readValue().value_or(QJsonValue()).toString();
//             // a member whose value is not read is skipped by the next nextMember()
class JsonStreamReader {
public:
    static constexpr int kMaxDepth = 256;

    enum class Type { Invalid, Null, Bool, Number, String, Array, Object };

    explicit JsonStreamReader(QByteArrayView utf8) : m_text(utf8) { }

    // The type of the value at the reading position; Invalid when there is none or after a failure.
    [[nodiscard]] Type peek();

    // Enters the object at the reading position; false (and failed) when there is none.
    bool enterObject();
    // Moves to the next member of the innermost open object and gives its key: true with the
    // member's value at the reading position, false after the object's closing brace (the object
    // is left) or on failure. An unread value of the previous member is skipped.
    bool nextMember(QString& key);

    // The same for arrays: enterArray(), then nextElement() before each element.
    bool enterArray();
    bool nextElement();

    // Reads the value at the reading position whole, as Qt's JSON (whose objects are unordered).
    std::optional<QJsonValue> readValue();
    bool skipValue();

    // True when the values read are followed by nothing but white space.
    [[nodiscard]] bool atEnd();

    [[nodiscard]] bool failed() const { return !m_error.isEmpty(); }
    [[nodiscard]] const QString& error() const { return m_error; }

private:
    struct Open {
        bool object;
        bool empty; // no member or element read yet
    };

    bool fail(const QString& what);
    std::nullopt_t failure(const QString& what);
    void skipSpace();
    [[nodiscard]] bool take(char c);
    bool enter(bool object);
    bool next(bool object, QString* key);
    bool settlePending();
    std::optional<QJsonValue> value(bool keep);
    std::optional<QString> string();
    std::optional<double> number();
    bool literal(const char* word);

    QByteArrayView m_text;
    qsizetype m_pos = 0;
    std::vector<Open> m_open;
    bool m_valuePending = false; // a member's or element's value is at the reading position
    QString m_error;
};

} // namespace hl::cards
