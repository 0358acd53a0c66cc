/*
 * Searches free text for a deck address with one pattern per service and keeps the captured id,
 * from which DeckServiceClient::deckAddress later builds the API address.
 */
#include "cards/decklink.h"

#include "cards/decklist.h"

#include <QRegularExpression>

namespace hl::cards {

std::optional<DeckLink> DeckLink::recognize(const QString& text)
{
    static const QRegularExpression kArchidekt(QStringLiteral("archidekt\\.com/(?:api/)?decks/([0-9]+)"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression kMoxfield(QStringLiteral("moxfield\\.com/decks/([A-Za-z0-9_-]+)"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QString trimmed = text.trimmed();
    // Archidekt is tried first, so a text holding both addresses gives the Archidekt deck.
    if (const auto m = kArchidekt.match(trimmed); m.hasMatch())
        return DeckLink{Kind::Archidekt, m.captured(1), trimmed};
    if (const auto m = kMoxfield.match(trimmed); m.hasMatch())
        return DeckLink{Kind::Moxfield, m.captured(1), trimmed};
    return std::nullopt;
}

bool DeckLink::isSingleAddress(const QString& text)
{
    // The anchors and \S+ refuse inner whitespace: an address followed by " 4 Island" does not
    // match. The Unicode option makes \S also stop at spaces outside ASCII, such as the no-break
    // space.
    static const QRegularExpression kAddress(QStringLiteral("^https?://\\S+$"),
                                             QRegularExpression::CaseInsensitiveOption
                                                 | QRegularExpression::UseUnicodePropertiesOption);
    return kAddress.match(text.trimmed()).hasMatch();
}

QString DeckLink::serviceName() const
{
    return kind == Kind::Archidekt ? DeckList::kSourceArchidekt : DeckList::kSourceMoxfield;
}

} // namespace hl::cards
