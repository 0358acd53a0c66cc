/*
 * Makes random codes and identifiers from the system's random source and brings typed game codes
 * into one form.
 */
#include "core/randomstrings.h"

#include <QRandomGenerator>

#include <cstring>
#include <vector>

namespace hl {

QString randomString(int length, const char* alphabet)
{
    const auto size = quint32(std::strlen(alphabet));
    // Four characters share one 32-bit word, rounded up: length 6 takes (6 + 3) / 4 = 2 words.
    std::vector<quint32> words(size_t((length + 3) / 4));
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    QString out;
    out.reserve(length);
    for (int i = 0; i < length; ++i) {
        const quint32 byte = (words[size_t(i / 4)] >> (8 * (i % 4))) & 0xffu;
        // The alphabet must not be empty. With the 31 code characters, byte 40 gives index 9, 'K'.
        out.append(QLatin1Char(alphabet[byte % size]));
    }
    return out;
}

QString newGameCode()
{
    return randomString(6, kCodeAlphabet);
}

QString newIdentifier()
{
    return randomString(16, kIdentifierAlphabet);
}

QString normalizeGameCode(const QString& text)
{
    QString out;
    // Full upper-casing first (so "ß" becomes "SS"), then only ASCII letters and digits survive.
    for (QChar u : text.toUpper()) {
        if ((u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')) {
            out.append(u);
            // Counts kept characters, not typed ones: "ab-12 cd" gives "AB12CD".
            if (out.size() == 12)
                break;
        }
    }
    return out;
}

quint32 strongRandom32()
{
    return QRandomGenerator::system()->generate();
}

} // namespace hl
