/*
 * Turns the folded game log into runs of styled text that a view can draw. buildLogSentences walks
 * the log in order, uses isTrackingLine to count tracking lines and leave them out on request, and
 * has logSentence word the rest. logSentence picks the wording by event kind and fills a Sentence,
 * whose chained calls append runs. Player and commander names and seat colours are looked up in
 * the GameState during the call, so a change there shows only when the sentences are built again.
 * An empty run list means the line has nothing to say, and buildLogSentences drops it.
 */
#include "game/logsentences.h"

#include "game/fold.h"
#include "game/gametexts.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <functional>

namespace hl::game {
namespace {

// Colours repeat after this many seats: seat 7 gets colour 1, the same as seat 1.
constexpr int kSeatColors = 6;
// Card names a line spells out before the rest collapse into "N more".
constexpr qsizetype kListedGroups = 4;

// Integers print without a fraction; anything else in the shortest exact form.
QString numberText(double x)
{
    // Below 2^53 in magnitude a whole double converts to qint64 exactly. The range test must come
    // before the cast, because converting an out-of-range double to an integer is undefined.
    if (std::isfinite(x) && x == std::trunc(x) && std::abs(x) < 9007199254740992.0)
        return QString::number(qint64(x));
    return QString::number(x, 'g', QLocale::FloatingPointShortest);
}

// A merged line shows its sum, a single event its own change: -1 and -2 merged into a total of -3
// read as −3. With neither set the value is 0.
double lineValue(const LogEntry& entry) { return entry.total.value_or(entry.event->delta.value_or(0)); }

LogCard cardOf(const GameEvent& e) { return {e.name, e.scryfall}; }

QString cardName(const LogCard& card) { return card.name.value_or(QString()); }

// Builds one sentence run by run; neighbouring plain runs of one style are joined.
class Sentence {
public:
    // Keeps references to both arguments, so a Sentence must not outlive them. The runs own their
    // text and may.
    Sentence(const GameState& state, const QString& me)
        : m_state(state)
        , m_me(me)
    {
    }

    Sentence& text(const QString& text, bool bold = false, bool hint = false)
    {
        LogRun run;
        run.text = text;
        run.bold = bold;
        run.hint = hint;
        return add(std::move(run));
    }
    Sentence& bold(const QString& s) { return text(s, true); }
    Sentence& hint(const QString& s) { return text(s, false, true); }

    // A player's name: bold, in the seat colour while seated.
    Sentence& who(const std::optional<QString>& id, bool youForm = false, bool capital = false)
    {
        LogRun run;
        run.bold = true;
        const PlayerState* seated = id ? m_state.seated(*id) : nullptr;
        // The colour depends only on being seated, so it is set before the text is chosen and
        // "you" keeps the seat colour as well.
        if (seated) {
            run.color = LogColor::Seat;
            run.seatColor = seated->seat % kSeatColors;
        }
        // The order matters: the "you" form wins over the seat name, then comes the name
        // registered for a player without a seat. A null or unknown id ends as "Someone".
        if (youForm && id && *id == m_me)
            run.text = capital ? texts::kYouCapital : texts::kYou;
        else if (seated)
            run.text = seated->name;
        else if (id && m_state.names.contains(*id))
            run.text = m_state.names.value(*id);
        else
            run.text = texts::kSomeone;
        return add(std::move(run));
    }
    Sentence& who(const QString& id, bool youForm = false, bool capital = false)
    {
        return who(std::optional<QString>(id), youForm, capital);
    }

    // Writes the sign by hand in front of the absolute value, so a loss shows U+2212 and not the
    // hyphen numberText would give: 3 becomes "+3" in Ok, -2 becomes "−2" in Danger.
    Sentence& badge(double n)
    {
        LogRun run;
        run.badge = true;
        run.text = n > 0 ? texts::kPlus + numberText(n) : texts::kMinus + numberText(std::abs(n));
        run.color = n < 0 ? LogColor::Danger : LogColor::Ok;
        return add(std::move(run));
    }

    Sentence& link(const LogCard& card)
    {
        LogRun run;
        run.link = true;
        run.color = LogColor::Accent;
        run.text = cardName(card);
        run.cardId = card.scryfall;
        return add(std::move(run));
    }

    // " (by author)" when someone changed another player's value.
    Sentence& bySuffix(const LogEntry& entry)
    {
        // Changing your own value needs no suffix. An event without a player does get one, since
        // there is nobody to compare the author with.
        if (entry.event->player && *entry.event->player == entry.by())
            return *this;
        hint(texts::kByOpen);
        who(entry.by());
        // The last run is the name alone here: it is bold and the opening bracket is not, so add()
        // cannot have joined them. Setting the flag afterwards keeps the name bold and
        // seat-coloured within the dim suffix.
        m_runs.last().hint = true;
        return hint(texts::kClose);
    }

    Sentence& cardList(const LogEntry& entry);

    // Moves the runs out, so call it last and once.
    QList<LogRun> take() { return std::move(m_runs); }

private:
    Sentence& add(LogRun run)
    {
        if (!m_runs.isEmpty()) {
            LogRun& last = m_runs.last();
            // Links, badges and coloured runs stay separate, because joining would spread their
            // click target or colour over neighbouring text. Plain pieces do join: in a rename
            // line " " and "corrected X to " become one run.
            const bool plain = !run.link && !run.badge && run.color == LogColor::Normal;
            if (plain && !last.link && !last.badge && last.color == LogColor::Normal
                && last.bold == run.bold && last.hint == run.hint) {
                last.text += run.text;
                return *this;
            }
        }
        m_runs.append(std::move(run));
        return *this;
    }

    const GameState& m_state;
    const QString& m_me;
    QList<LogRun> m_runs;
};

// Named cards grouped by name in order of first appearance, then the unrecognized ones:
// "A ×2, B, 3 more and an unrecognized card".
Sentence& Sentence::cardList(const LogEntry& entry)
{
    // A line without a card list of its own falls back to the single card of its event.
    const QList<LogCard> cards = entry.cards() ? *entry.cards() : QList<LogCard>{cardOf(*entry.event)};
    struct Group {
        LogCard first;
        int count;
    };
    QList<Group> groups;
    int unnamed = 0;
    for (const LogCard& card : cards) {
        // Cards with a missing or empty name are only counted, which also means that the name of a
        // group is set wherever it is dereferenced below.
        if (!card.name || card.name->isEmpty()) {
            ++unnamed;
            continue;
        }
        // Compares names exactly, including case. The group keeps the first card it met, so its
        // link opens that card's id even when later copies carry another one.
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const Group& g) { return *g.first.name == *card.name; });
        if (it == groups.end())
            groups.append({card, 1});
        else
            ++it->count;
    }

    // Each item is a function that writes itself; the separators go between them.
    std::vector<std::function<void()>> items;
    // Items are collected first and written later, because the separator before an item depends on
    // how many items there are in total.
    for (qsizetype index = 0; index < std::min(groups.size(), kListedGroups); ++index) {
        const Group& g = groups[index];
        items.emplace_back([this, g] {
            link(g.first);
            if (g.count > 1)
                text(texts::kCountSeparator + QString::number(g.count));
        });
    }
    if (groups.size() > kListedGroups) {
        // Counts cards, not names: two further groups of 2 and 1 cards give "3 more".
        int more = 0;
        for (qsizetype index = kListedGroups; index < groups.size(); ++index)
            more += groups[index].count;
        items.emplace_back([this, more] { text(QString::number(more) + texts::kMore); });
    }
    if (unnamed == 1)
        items.emplace_back([this] { text(texts::kAnUnrecognizedCard); });
    else if (unnamed > 1)
        items.emplace_back(
            [this, unnamed] { text(QString::number(unnamed) + texts::kUnrecognizedCards); });

    for (std::size_t index = 0; index < items.size(); ++index) {
        // Two items read "A and B", three read "A, B and C".
        if (index > 0)
            text(index + 1 == items.size() ? texts::kListLast : texts::kListSeparator);
        items[index]();
    }
    return *this;
}

QString commanderName(const GameState& state, const QString& source, int slot)
{
    // Only a seated player's commanders can be looked up. An unseated source, or a slot beyond the
    // list, gets the generic word: slot 1 with one commander listed gives "partner".
    const PlayerState* player = state.seated(source);
    if (player && slot >= 0 && slot < player->commanders.size())
        return player->commanders[slot];
    return slot == 1 ? texts::kPartner : texts::kCommander;
}

// A time format with the hour always two digits and no seconds. Quoted literal text is kept.
QString twoDigitHourFormat(const QString& format)
{
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        // Quotes are copied one at a time and never counted as a run, so a doubled quote flips the
        // flag twice and leaves it unchanged.
        if (c == u'\'') {
            quoted = !quoted;
            out += c;
            continue;
        }
        if (quoted) {
            out += c;
            continue;
        }
        // Takes a run of equal letters as one field, which is how time formats give the width.
        // "h:mm:ss AP" becomes "hh:mm AP": h is widened, and ss goes together with the colon
        // before it.
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        if (c == u'h' || c == u'H') {
            out += QString(std::max<qsizetype>(run, 2), c);
        } else if (c == u's') {
            // Drops the separator that led to the seconds too.
            if (!out.isEmpty() && (out.back() == u':' || out.back() == u'.'))
                out.chop(1);
        } else {
            out += QString(run, c);
        }
        // The loop adds the last step itself.
        i += run - 1;
    }
    // Removes the space that may be left at an end once the seconds are gone.
    return out.trimmed();
}

} // namespace

bool isTrackingLine(const LogEntry& entry)
{
    // A line without an event counts as Unknown and so is not tracking.
    switch (entry.event ? entry.event->kind : EventKind::Unknown) {
    case EventKind::Play:
    case EventKind::Tap:
    case EventKind::Rename:
    case EventKind::Zone:
        return true;
    default:
        return false;
    }
}

QList<LogRun> logSentence(const GameState& state, const LogEntry& entry, const QString& me)
{
    if (!entry.event)
        return {};
    const GameEvent& e = *entry.event;
    Sentence s(state, me);
    // Only the counter kinds below use this; for them a merged line is worded like a single event.
    const double value = lineValue(entry);
    switch (e.kind) {
    case EventKind::Life:
        s.who(e.player).text(texts::kLife).badge(value).bySuffix(entry);
        break;
    case EventKind::Poison:
        s.who(e.player).text(texts::kPoison).badge(value).bySuffix(entry);
        break;
    case EventKind::Cmdr:
        // The verb carries the sign, so the amount is printed without one: -3 reads "healed 3".
        s.who(e.player)
            .text(texts::kSpace + (value >= 0 ? texts::kTook : texts::kHealed) + texts::kSpace
                  + numberText(std::abs(value)) + texts::kCommanderDamageFrom)
            .who(e.source)
            .text(texts::kPossessive + commanderName(state, e.source, e.slot))
            .bySuffix(entry);
        break;
    case EventKind::Tax:
        // The badge shows twice the stored change, so a value of 1 appears as "+2".
        s.who(e.player).text(texts::kCommanderTax).badge(2 * value).bySuffix(entry);
        break;
    case EventKind::Ctr:
        s.who(e.player).text(texts::kSpace + e.key + texts::kSpace).badge(value).bySuffix(entry);
        break;
    case EventKind::Turn:
        s.bold(texts::kTurn + numberText(e.turnNumber)).text(texts::kDot).who(e.player);
        break;
    case EventKind::Monarch:
        if (e.player)
            s.who(e.player).text(texts::kBecameMonarch);
        else
            s.text(texts::kNoMonarch);
        break;
    case EventKind::Initiative:
        if (e.player)
            s.who(e.player).text(texts::kTookInitiative);
        else
            s.text(texts::kNoInitiative);
        break;
    case EventKind::Day:
        // The day value itself is the end of the sentence, so it is shown exactly as the event
        // holds it.
        s.text(e.day ? texts::kItBecame + *e.day : texts::kDayCleared);
        break;
    case EventKind::Reset:
        s.bold(texts::kNewGame)
            .text(texts::kDot + numberText(e.life.value_or(40)) + texts::kLifeOpen)
            .who(entry.by())
            .text(texts::kClose);
        break;
    case EventKind::Card:
        // A recipient list marks a card shown to chosen players. Only this form says "You" and
        // "you" for the own id; the public form below uses the name.
        if (e.to) {
            s.who(entry.by(), true, true).text(texts::kShowed).link(cardOf(e)).text(texts::kTo);
            for (qsizetype index = 0; index < e.to->size(); ++index) {
                if (index > 0)
                    s.text(texts::kListSeparator);
                s.who(e.to->at(index), true);
            }
            s.hint(texts::kPrivately);
        } else {
            s.who(entry.by()).text(texts::kShowed).link(cardOf(e));
        }
        break;
    case EventKind::Play:
        s.who(entry.by()).text(texts::kPlayed).cardList(entry);
        break;
    case EventKind::Tap:
        s.who(entry.by())
            .text(texts::kSpace + (e.tapped ? texts::kTapped : texts::kUntapped) + texts::kSpace)
            .cardList(entry);
        break;
    case EventKind::Zone:
        // Any zone other than "exile" is worded as the graveyard.
        if (e.zone == u"exile")
            s.who(entry.by()).text(texts::kExiled).cardList(entry);
        else
            s.who(entry.by()).text(texts::kPut).cardList(entry).text(texts::kIntoGraveyard);
        break;
    case EventKind::Rename:
        s.who(entry.by()).text(texts::kSpace);
        // A known earlier name makes it a correction, "corrected X to Y"; a null or empty one
        // means the card is being named for the first time.
        if (e.from && !e.from->isEmpty())
            s.text(texts::kCorrected + *e.from + texts::kTo);
        else
            s.text(texts::kNamedUnrecognized);
        s.link(cardOf(e));
        break;
    case EventKind::Roll:
        // Tested before the dice list, so two sides always read as a coin, with result 1 as heads.
        if (e.sides == 2) {
            s.who(entry.by())
                .text(texts::kFlippedCoin)
                .bold(e.result == 1 ? texts::kHeads : texts::kTails);
        } else if (e.dice) {
            QStringList results;
            for (const double die : *e.dice)
                results << numberText(die);
            // The total is the event's own result and is not added up here.
            s.who(entry.by())
                .text(texts::kRolled + QString::number(e.dice->size()) + texts::kDieD
                      + numberText(e.sides) + texts::kColon + results.join(texts::kDicePlus)
                      + texts::kDiceEquals)
                .bold(numberText(e.result));
        } else {
            s.who(entry.by())
                .text(texts::kRolledA + numberText(e.sides) + texts::kColon)
                .bold(numberText(e.result));
        }
        break;
    case EventKind::Seats:
        if (e.set)
            s.who(entry.by()).text(texts::kArrangedSeats);
        else
            s.text(texts::kSeatsShuffledOpen).who(entry.by()).text(texts::kClose);
        break;
    case EventKind::Virtual:
        s.who(entry.by())
            .text(texts::kSpace + (e.on ? texts::kPutVerb : texts::kTookVerb) + texts::kSpace)
            .link(cardOf(e))
            .text(e.on ? texts::kOnBoardVirtual : texts::kOffBoard);
        break;
    // The braces give the local tally its own scope; without them the later case labels would jump
    // over its initialization, which does not compile.
    case EventKind::Kick: {
        // A line without a tally is worded as an open vote, "(0 of 0)".
        const KickTally vote = entry.vote.value_or(KickTally{});
        // A completed vote names only the removed player, while an open one names the voter and
        // the count so far.
        if (vote.done)
            s.who(e.player).text(texts::kSpace).bold(texts::kWasRemoved).text(texts::kByVote);
        else
            s.who(entry.by())
                .text(texts::kVotedToRemove)
                .who(e.player)
                .text(texts::kFromTableOpen + QString::number(vote.count) + texts::kOf
                      + QString::number(vote.needed) + texts::kClose);
        break;
    }
    case EventKind::Retract:
    case EventKind::Unknown:
        break;
    }
    return s.take();
}

QString trackingToggleText(bool hiding, int trackingCount)
{
    return hiding ? texts::kTrackingToggle + texts::kTrackingHiddenOpen
            + QString::number(trackingCount) + texts::kClose
                  : texts::kTrackingToggle;
}

QString trackingToggleTooltip(bool hiding)
{
    return hiding ? texts::kTrackingTooltipHiding : texts::kTrackingTooltipShowing;
}

LogSentences buildLogSentences(const GameState& state, const QString& me, bool hideTracking)
{
    LogSentences out;
    out.hidingTracking = hideTracking;
    // Returns before the toggle texts are set; the tracking count is 0 then and the toggle is not
    // shown. It also keeps the two hints from being set together.
    if (state.log.isEmpty()) {
        out.emptyHint = texts::kEmptyHint;
        return out;
    }
    out.lines.reserve(state.log.size());
    for (const LogEntry& entry : state.log) {
        const bool tracking = isTrackingLine(entry);
        // Counted before the line can be skipped, so the toggle can say how many lines are hidden.
        if (tracking)
            ++out.trackingCount;
        if (tracking && hideTracking)
            continue;
        QList<LogRun> runs = logSentence(state, entry, me);
        if (runs.isEmpty())
            continue;
        // The copied entry still points at an event that the state keeps alive, unless it is a
        // private line, so the result must not be used after the state's events are gone.
        out.lines.append({entry, std::move(runs), isDeletableLine(entry), tracking});
    }
    out.toggleText = trackingToggleText(hideTracking, out.trackingCount);
    out.toggleTooltip = trackingToggleTooltip(hideTracking);
    if (out.lines.isEmpty() && hideTracking)
        out.allHiddenHint = texts::kAllHiddenHint;
    return out;
}

QString plainText(const QList<LogRun>& runs)
{
    QString text;
    // Joins the runs without separators, since the pieces already carry their spaces.
    for (const LogRun& run : runs)
        text += run.text;
    return text;
}

QString logTimeText(double t, const QLocale& locale)
{
    // NaN and infinity have no time to show and could not be cast to an integer, so the text is
    // empty.
    if (!std::isfinite(t))
        return {};
    // Reads t as milliseconds since the epoch. Clamping keeps the cast within qint64 for any
    // finite t, and the resulting QDateTime is in local time.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(qint64(std::clamp(t, -8.64e15, 8.64e15)));
    return locale.toString(when.time(),
                           twoDigitHourFormat(locale.timeFormat(QLocale::ShortFormat)));
}

} // namespace hl::game
