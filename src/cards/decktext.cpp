/*
 * Turns decklist text into entries in one pass over the lines, carrying the current section from
 * header to header and starting in the main deck. A line is first tried as a header, then dropped
 * if its section or mark excludes it, then stripped of decorations, split into count and name, and
 * merged by lower-cased name. Commander names are gathered after the pass, since a later line can
 * still mark an earlier entry. The deck's name is read separately, from the first non-empty line
 * alone.
 */
#include "cards/decktext.h"

#include "cards/cardtexts.h"

#include <QHash>
#include <QRegularExpression>

namespace hl::cards {

namespace {

// What happens to the lines under a header: Commander marks their entries, Main adds them plainly,
// Skip drops them until another header.
enum class Section { Commander, Main, Skip };

// The word must come trimmed and lower-cased, as the keys are. No result means the line is not a
// header and goes on to be read as a card.
std::optional<Section> headerSection(const QString& word)
{
    static const QHash<QString, Section> kWords{
        {QStringLiteral("commander"), Section::Commander},
        {QStringLiteral("commanders"), Section::Commander},
        {QStringLiteral("commander zone"), Section::Commander},
        {QStringLiteral("deck"), Section::Main},
        {QStringLiteral("main"), Section::Main},
        {QStringLiteral("mainboard"), Section::Main},
        {QStringLiteral("maindeck"), Section::Main},
        {QStringLiteral("main deck"), Section::Main},
        {QStringLiteral("companion"), Section::Main},
        {QStringLiteral("creatures"), Section::Main},
        {QStringLiteral("spells"), Section::Main},
        {QStringLiteral("lands"), Section::Main},
        {QStringLiteral("artifacts"), Section::Main},
        {QStringLiteral("enchantments"), Section::Main},
        {QStringLiteral("instants"), Section::Main},
        {QStringLiteral("sorceries"), Section::Main},
        {QStringLiteral("planeswalkers"), Section::Main},
        {QStringLiteral("sideboard"), Section::Skip},
        {QStringLiteral("side board"), Section::Skip},
        {QStringLiteral("maybeboard"), Section::Skip},
        {QStringLiteral("considering"), Section::Skip},
        {QStringLiteral("tokens"), Section::Skip},
        {QStringLiteral("attractions"), Section::Skip},
        {QStringLiteral("stickers"), Section::Skip},
    };
    const auto it = kWords.constFind(word);
    return it == kWords.constEnd() ? std::nullopt : std::optional<Section>(*it);
}

// White space is Unicode white space (decklists copied from web pages carry no-break spaces);
// digits are ASCII digits only.
QRegularExpression pattern(const char* text, bool ignoreCase = false)
{
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (ignoreCase)
        options |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(QString::fromUtf8(text), options);
}

bool startsWithDigit(const QString& line)
{
    return !line.isEmpty() && line.front() >= u'0' && line.front() <= u'9';
}

// toInt() gives 0 on overflow, which would drop the line as a zero count, so long digit runs are
// capped before converting.
int readCount(const QString& digits)
{
    if (digits.size() > 6)
        return DeckText::kMaxCount;
    return std::min(digits.toInt(), DeckText::kMaxCount);
}

} // namespace

ParsedDeck DeckText::parse(const QString& text)
{
    static const QRegularExpression kLineBreak = pattern("\\r?\\n");
    static const QRegularExpression kHeaderMark = pattern("^(?://|#)\\s*");
    static const QRegularExpression kHeaderCut = pattern("[:(]");
    static const QRegularExpression kSideboardMark = pattern("^SB:", true);
    static const QRegularExpression kBracketGroup = pattern("\\[[^\\]]*\\]");
    static const QRegularExpression kCommanderWord = pattern("\\bcommander\\b", true);
    static const QRegularExpression kTag = pattern("\\s#\\S+");
    static const QRegularExpression kFoilMark = pattern("\\*[A-Z]\\*");
    static const QRegularExpression kCaretGroup = pattern("\\s*\\^[^^]*\\^");
    static const QRegularExpression kCountFirst = pattern("^([0-9]+)\\s*[xX]?\\s+(.+)$");
    static const QRegularExpression kCountLast = pattern("^(.+?)\\s+[xX]?([0-9]+)$");
    static const QRegularExpression kSetCode = pattern("\\s*\\([A-Za-z0-9]{2,6}\\)(?:\\s+[A-Za-z0-9_★-]+)?$");
    static const QRegularExpression kFinish = pattern("\\s*\\((?:foil|etched|f)\\)$", true);
    static const QRegularExpression kSpaces = pattern("\\s+");

    ParsedDeck deck;
    QHash<QString, qsizetype> byKey;
    Section section = Section::Main;
    for (const QString& rawLine : text.split(kLineBreak)) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty())
            continue;

        QString header = line;
        header.remove(kHeaderMark);
        // Cuts off what follows the word: "// Sideboard (15):" loses its mark, then everything
        // from the bracket on, and is looked up as "sideboard".
        if (const qsizetype cut = header.indexOf(kHeaderCut); cut >= 0)
            header.truncate(cut);
        if (const auto next = headerSection(header.trimmed().toLower()); next && !startsWithDigit(line)) {
            section = *next;
            continue;
        }

        // Comes after the header test, or a skipped section could never end. An "SB:" mark drops
        // its own line only and leaves the section as it was.
        if (section == Section::Skip || kSideboardMark.match(line).hasMatch())
            continue;

        bool commander = section == Section::Commander;
        // A bracketed category can mark a single card outside the commander section. It must be
        // looked at before the groups are removed below.
        for (auto groups = kBracketGroup.globalMatch(line); groups.hasNext() && !commander;)
            commander = kCommanderWord.match(groups.next().captured()).hasMatch();

        QString cleaned = line;
        cleaned.remove(kBracketGroup);
        cleaned.remove(kTag);
        cleaned.remove(kFoilMark);
        cleaned.remove(kCaretGroup);
        cleaned = cleaned.trimmed();

        int count = 1;
        QString name = cleaned;
        // The leading count is tried first so that a collector number at the end is not taken for
        // the count: "1 Sol Ring (C21) 263" gives 1 here, and the set code pattern then removes
        // "(C21) 263".
        if (const auto m = kCountFirst.match(cleaned); m.hasMatch()) {
            count = readCount(m.captured(1));
            name = m.captured(2);
        } else if (const auto m2 = kCountLast.match(cleaned); m2.hasMatch()) {
            name = m2.captured(1);
            count = readCount(m2.captured(2));
        }

        name.remove(kSetCode);
        name.remove(kFinish);
        name = name.replace(kSpaces, QStringLiteral(" ")).trimmed();
        // Drops lines that held nothing but decorations, and cards listed with a count of 0.
        if (name.isEmpty() || count == 0)
            continue;

        const QString key = name.toLower();
        // The map holds positions in the list, not pointers, which appending could invalidate.
        if (const auto it = byKey.constFind(key); it != byKey.constEnd()) {
            DeckEntry& entry = deck.entries[*it];
            // Both operands are at most kMaxCount, so the sum fits an int before it is capped.
            entry.count = std::min(kMaxCount, entry.count + count);
            entry.commander = entry.commander || commander;
        } else {
            byKey.insert(key, deck.entries.size());
            deck.entries.append({name, count, commander});
        }
    }
    for (const DeckEntry& entry : deck.entries)
        if (entry.commander)
            deck.commanders.append(entry.name);
    return deck;
}

QString DeckText::deckName(const QString& text)
{
    static const QRegularExpression kLineBreak = pattern("\\r?\\n");
    static const QRegularExpression kNameLine = pattern("^name\\s+(.+)$", true);
    for (const QString& rawLine : text.split(kLineBreak)) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty())
            continue;
        // The first non-empty line decides: a "Name" line further down is not looked for.
        const auto m = kNameLine.match(line);
        return m.hasMatch() ? m.captured(1).trimmed() : texts::defaultDeckName();
    }
    return texts::defaultDeckName();
}

} // namespace hl::cards
