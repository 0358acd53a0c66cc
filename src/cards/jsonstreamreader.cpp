/*
 * Parses JSON in a single forward pass over a byte view, which must stay valid as long as the
 * reader is used. A stack of open containers tells the stepping methods which bracket closes and
 * whether a comma is due, and a pending flag records that a member's or element's value is still
 * unread, so that the following step can pass over it. Whole values are read recursively through
 * the same entering and stepping methods a caller uses. The first error is kept and stops further
 * reading.
 */
#include "cards/jsonstreamreader.h"

#include <QJsonArray>
#include <QJsonObject>

#include <charconv>
#include <cmath>

namespace hl::cards {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Expects a complete code point: string() joins surrogate pairs and refuses lone halves before
// calling. For example 0xe9 takes two bytes, 0xc3 0xa9.
void appendUtf8(QByteArray& out, char32_t code)
{
    if (code < 0x80) {
        out.append(char(code));
    } else if (code < 0x800) {
        out.append(char(0xc0 | (code >> 6)));
        out.append(char(0x80 | (code & 0x3f)));
    } else if (code < 0x10000) {
        out.append(char(0xe0 | (code >> 12)));
        out.append(char(0x80 | ((code >> 6) & 0x3f)));
        out.append(char(0x80 | (code & 0x3f)));
    } else {
        out.append(char(0xf0 | (code >> 18)));
        out.append(char(0x80 | ((code >> 12) & 0x3f)));
        out.append(char(0x80 | ((code >> 6) & 0x3f)));
        out.append(char(0x80 | (code & 0x3f)));
    }
}

} // namespace

// Returns false so that callers can fail and return in one statement. The byte given is where
// reading stopped, which can be just past the offending character.
bool JsonStreamReader::fail(const QString& what)
{
    if (m_error.isEmpty())
        m_error = QStringLiteral("%1 at byte %2").arg(what).arg(m_pos);
    return false;
}

std::nullopt_t JsonStreamReader::failure(const QString& what)
{
    fail(what);
    return std::nullopt;
}

void JsonStreamReader::skipSpace()
{
    while (m_pos < m_text.size() && isSpace(m_text[m_pos]))
        ++m_pos;
}

// White space is passed over even when c does not follow, so a failed take leaves the position at
// the next token, ready for another try.
bool JsonStreamReader::take(char c)
{
    skipSpace();
    if (m_pos < m_text.size() && m_text[m_pos] == c) {
        ++m_pos;
        return true;
    }
    return false;
}

// Judges by the first character only; whether the rest is well formed shows when the value is
// read. It also moves past white space, which string(), number() and literal() rely on, as they do
// not skip any themselves.
JsonStreamReader::Type JsonStreamReader::peek()
{
    if (failed())
        return Type::Invalid;
    skipSpace();
    if (m_pos >= m_text.size())
        return Type::Invalid;
    switch (m_text[m_pos]) {
    case '{': return Type::Object;
    case '[': return Type::Array;
    case '"': return Type::String;
    case 't':
    case 'f': return Type::Bool;
    case 'n': return Type::Null;
    default: return m_text[m_pos] == '-' || isDigit(m_text[m_pos]) ? Type::Number : Type::Invalid;
    }
}

bool JsonStreamReader::enter(bool object)
{
    if (failed())
        return false;
    // Containers the caller has open count too, so this also bounds the recursion of value(). The
    // container numbered kMaxDepth still opens, the one inside it fails.
    if (int(m_open.size()) >= kMaxDepth)
        return fail(QStringLiteral("nested too deeply"));
    if (!take(object ? '{' : '['))
        return fail(object ? QStringLiteral("an object expected") : QStringLiteral("an array expected"));
    // Entering uses up the pending value. Left set, the flag would make the first step inside skip
    // something as if it were unread.
    m_valuePending = false;
    m_open.push_back({object, true});
    return true;
}

bool JsonStreamReader::enterObject()
{
    return enter(true);
}

bool JsonStreamReader::enterArray()
{
    return enter(false);
}

bool JsonStreamReader::settlePending()
{
    return !m_valuePending || value(false).has_value();
}

bool JsonStreamReader::next(bool object, QString* key)
{
    if (failed() || !settlePending())
        return false;
    // Steps apply to the innermost container only, so one that was entered must be stepped to its
    // end before its parent can go on.
    if (m_open.empty() || m_open.back().object != object)
        return fail(QStringLiteral("not inside an %1").arg(object ? QStringLiteral("object") : QStringLiteral("array")));
    Open& open = m_open.back();
    // The closing bracket is looked for before the comma, so a trailing comma is refused: in [1,]
    // the comma is taken, and reading the second element then finds a bracket instead of a value.
    if (take(object ? '}' : ']')) {
        m_open.pop_back();
        return false;
    }
    if (!open.empty && !take(','))
        return fail(QStringLiteral("a comma expected"));
    open.empty = false;
    if (object) {
        skipSpace();
        std::optional<QString> name = string();
        if (!name)
            return false;
        if (!take(':'))
            return fail(QStringLiteral("a colon expected"));
        *key = std::move(*name);
    }
    m_valuePending = true;
    return true;
}

bool JsonStreamReader::nextMember(QString& key)
{
    return next(true, &key);
}

bool JsonStreamReader::nextElement()
{
    return next(false, nullptr);
}

std::optional<QJsonValue> JsonStreamReader::readValue()
{
    return failed() ? std::nullopt : value(true);
}

bool JsonStreamReader::skipValue()
{
    return !failed() && value(false).has_value();
}

bool JsonStreamReader::atEnd()
{
    // Stopping inside a container, or before a member's value, is not the end even if no text
    // remains.
    if (failed() || !m_open.empty() || m_valuePending)
        return false;
    skipSpace();
    return m_pos == m_text.size();
}

// The value at the reading position; with `keep` false it is only checked and passed over.
// Containers are read with the same steps as by a caller, so nesting has one limit.
std::optional<QJsonValue> JsonStreamReader::value(bool keep)
{
    // Scalars do not pass through enter(), so the flag is cleared here for them. Otherwise the
    // next step would look for another value where a comma or bracket stands.
    m_valuePending = false;
    switch (peek()) {
    case Type::Object: {
        QJsonObject object;
        QString key;
        if (!enterObject())
            return std::nullopt;
        while (nextMember(key)) {
            std::optional<QJsonValue> member = value(keep);
            if (!member)
                return std::nullopt;
            // When a key occurs twice, the later value replaces the earlier one.
            if (keep)
                object.insert(key, *member);
        }
        // The loop ends both at the closing brace and on failure; only failed() tells them apart.
        // When nothing is kept, a null value stands for success.
        return failed() ? std::nullopt : std::optional<QJsonValue>(keep ? QJsonValue(object) : QJsonValue());
    }
    case Type::Array: {
        QJsonArray array;
        if (!enterArray())
            return std::nullopt;
        while (nextElement()) {
            std::optional<QJsonValue> element = value(keep);
            if (!element)
                return std::nullopt;
            if (keep)
                array.append(*element);
        }
        return failed() ? std::nullopt : std::optional<QJsonValue>(keep ? QJsonValue(array) : QJsonValue());
    }
    case Type::String: {
        std::optional<QString> text = string();
        return text ? std::optional<QJsonValue>(*text) : std::nullopt;
    }
    case Type::Number: {
        std::optional<double> n = number();
        return n ? std::optional<QJsonValue>(*n) : std::nullopt;
    }
    case Type::Bool: {
        const bool truth = m_text[m_pos] == 't';
        return literal(truth ? "true" : "false") ? std::optional<QJsonValue>(truth) : std::nullopt;
    }
    case Type::Null:
        return literal("null") ? std::optional<QJsonValue>(QJsonValue::Null) : std::nullopt;
    case Type::Invalid:
        break;
    }
    return failure(QStringLiteral("a value expected"));
}

bool JsonStreamReader::literal(const char* word)
{
    const QByteArrayView expected(word);
    // Only the start is compared: in "nullx" the x stays behind, and the following step or atEnd()
    // refuses it.
    if (m_text.sliced(m_pos).startsWith(expected)) {
        m_pos += expected.size();
        return true;
    }
    return fail(QStringLiteral("an unknown word"));
}

// Gathers UTF-8 bytes and decodes them once at the end, so characters of several bytes pass
// through whole. Bytes that are not valid UTF-8 become replacement characters rather than a
// failure.
std::optional<QString> JsonStreamReader::string()
{
    if (m_pos >= m_text.size() || m_text[m_pos] != '"')
        return failure(QStringLiteral("a string expected"));
    ++m_pos;
    QByteArray utf8;
    const auto hex4 = [this]() -> std::optional<char32_t> {
        // Checked once for all four digits, so the loop can index without a test of its own.
        if (m_text.size() - m_pos < 4)
            return std::nullopt;
        char32_t code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_pos++];
            const int digit = isDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
            if (digit < 0)
                return std::nullopt;
            code = code * 16 + char32_t(digit);
        }
        return code;
    };
    while (m_pos < m_text.size()) {
        const char c = m_text[m_pos++];
        if (c == '"')
            return QString::fromUtf8(utf8);
        if (static_cast<unsigned char>(c) < 0x20)
            return failure(QStringLiteral("a control character in a string"));
        if (c != '\\') {
            utf8.append(c);
            continue;
        }
        // A backslash as the last byte leaves the loop and is reported as an unterminated string.
        if (m_pos >= m_text.size())
            break;
        switch (const char e = m_text[m_pos++]) {
        case '"':
        case '\\':
        case '/': utf8.append(e); break;
        case 'b': utf8.append('\b'); break;
        case 'f': utf8.append('\f'); break;
        case 'n': utf8.append('\n'); break;
        case 'r': utf8.append('\r'); break;
        case 't': utf8.append('\t'); break;
        case 'u': {
            std::optional<char32_t> code = hex4();
            if (!code)
                return failure(QStringLiteral("a bad \\u escape"));
            // A character beyond the first plane comes as a pair of surrogates.
            if (*code >= 0xd800 && *code < 0xdc00) {
                std::optional<char32_t> low;
                if (m_text.sliced(m_pos).startsWith("\\u")) {
                    m_pos += 2;
                    low = hex4();
                }
                if (!low || *low < 0xdc00 || *low >= 0xe000)
                    return failure(QStringLiteral("a lone surrogate"));
                code = 0x10000 + ((*code - 0xd800) << 10) + (*low - 0xdc00);
            } else if (*code >= 0xdc00 && *code < 0xe000) {
                return failure(QStringLiteral("a lone surrogate"));
            }
            appendUtf8(utf8, *code);
            break;
        }
        default: return failure(QStringLiteral("a bad escape"));
        }
    }
    return failure(QStringLiteral("an unterminated string"));
}

std::optional<double> JsonStreamReader::number()
{
    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    const qsizetype start = m_pos;
    const auto digits = [this] {
        const qsizetype from = m_pos;
        while (m_pos < m_text.size() && isDigit(m_text[m_pos]))
            ++m_pos;
        return m_pos > from;
    };
    if (m_pos < m_text.size() && m_text[m_pos] == '-')
        ++m_pos;
    // A leading zero is the whole integer part: 012 reads as 0, and the 12 left behind is refused
    // by whatever comes next.
    if (m_pos < m_text.size() && m_text[m_pos] == '0')
        ++m_pos;
    else if (!digits())
        return failure(QStringLiteral("a bad number"));
    if (m_pos < m_text.size() && m_text[m_pos] == '.') {
        ++m_pos;
        if (!digits())
            return failure(QStringLiteral("a bad number"));
    }
    bool negativeExponent = false;
    if (m_pos < m_text.size() && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
        ++m_pos;
        negativeExponent = m_pos < m_text.size() && m_text[m_pos] == '-';
        if (m_pos < m_text.size() && (m_text[m_pos] == '+' || m_text[m_pos] == '-'))
            ++m_pos;
        if (!digits())
            return failure(QStringLiteral("a bad number"));
    }
    double result = 0;
    const char* first = m_text.data() + start;
    // from_chars needs no terminating zero, which the view need not have, and ignores the locale's
    // decimal sign.
    const auto [end, error] = std::from_chars(first, m_text.data() + m_pos, result);
    // Too large and too small give the same error, so the exponent's sign decides: 1e-400 becomes
    // 0, 1e400 fails.
    if (error == std::errc::result_out_of_range && negativeExponent)
        return *first == '-' ? -0.0 : 0.0; // too small to tell from zero
    if (error != std::errc() || end != m_text.data() + m_pos || !std::isfinite(result))
        return failure(QStringLiteral("a number out of range"));
    return result;
}

} // namespace hl::cards
