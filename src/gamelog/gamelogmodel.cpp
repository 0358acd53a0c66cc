/*
 * Turns each snapshot of the game document into list rows with few model signals. A change notice
 * runs refresh(), which stores the people data, filters the log and hands pointers to the
 * remaining entries to update(), which edits m_rows in place. An entry's event pointer is its
 * identity: equal pointers mean the same line, whose contents are then compared. Sentences and
 * times are formatted in data() on demand and cached in the row; update() and refresh() drop what
 * a changed line or changed people make stale.
 */
#include "gamelog/gamelogmodel.h"

#include "core/settingkeys.h"
#include "game/fold.h"
#include "game/gametexts.h"

#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>

namespace hl::gamelog {
namespace {

bool sameDetails(const game::LogEntry& a, const game::LogEntry& b)
{
    // Also covers both sides being empty; past the next test both can be dereferenced.
    if (a.details == b.details)
        return true;
    if (!a.details || !b.details)
        return false;
    return a.details->mergedIds == b.details->mergedIds && a.details->cards == b.details->cards
        && a.details->ownedEvent == b.details->ownedEvent;
}

// Lines with the same first event: whether anything their row shows differs.
bool sameLine(const game::LogEntry& a, const game::LogEntry& b)
{
    // update() copies an entry only when this is false, so a field missing here would leave the
    // old row on screen.
    return a.t == b.t && a.total == b.total && a.vote == b.vote && a.isPrivate == b.isPrivate
        && sameDetails(a, b);
}

// Whether the sentences read the same names, seats and commanders from both states.
bool samePeople(const game::GameState& a, const game::GameState& b)
{
    if (a.names != b.names || a.players.size() != b.players.size())
        return false;
    // Position counts: the same players in another order are a change.
    for (qsizetype index = 0; index < a.players.size(); ++index) {
        const game::PlayerState& p = a.players[index];
        const game::PlayerState& q = b.players[index];
        if (p.id != q.id || p.seat != q.seat || p.name != q.name || p.commanders != q.commanders)
            return false;
    }
    return true;
}

} // namespace

// m_hideTracking is read from m_hideSetting, so the setting has to be declared first. The palette
// is read once, so cached sentences keep their colours.
GameLogModel::GameLogModel(game::GameDocument& game, QString ownId, KeyValueStore& local, QObject* parent)
    : QAbstractListModel(parent)
    , m_game(game)
    , m_ownId(std::move(ownId))
    , m_hideSetting(local, settings::kLogHideTracking)
    , m_hideTracking(m_hideSetting.flag())
    , m_palette(LogPalette::fromTheme())
{
    m_unsubscribe = m_game.subscribe([this] { refresh(); });
    refresh();
}

GameLogModel::~GameLogModel()
{
    // The subscribed lambda holds `this`, so it has to go before the members do.
    if (m_unsubscribe)
        m_unsubscribe();
}

void GameLogModel::setOnCard(CardHandler handler) { m_onCard = std::move(handler); }

void GameLogModel::setOnDelete(DeleteHandler handler)
{
    // Only a switch between set and unset is signalled; replacing one handler by another leaves
    // canDelete as it was.
    const bool had = canDelete();
    m_onDelete = std::move(handler);
    if (had != canDelete())
        Q_EMIT canDeleteChanged();
}

int GameLogModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant GameLogModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows[std::size_t(index.row())];
    switch (role) {
    case TimeRole:
        if (!row.time)
            row.time = game::logTimeText(row.entry.t, QLocale());
        return *row.time;
    case Qt::DisplayRole:
    case SentenceRole:
        // Built from the entry, m_people, m_ownId and m_palette. The last two stay fixed after
        // construction, so only a change in the first two calls for a reset.
        if (!row.sentence)
            row.sentence = richText(game::logSentence(m_people, row.entry, m_ownId), m_palette);
        return *row.sentence;
    case DeletableRole:
        return game::isDeletableLine(row.entry);
    case PrivateRole:
        return row.entry.isPrivate;
    case TrackingRole:
        return row.tracking;
    default:
        return {};
    }
}

QHash<int, QByteArray> GameLogModel::roleNames() const
{
    return {{TimeRole, "timeText"},
            {SentenceRole, "sentence"},
            {DeletableRole, "deletable"},
            {PrivateRole, "privateLine"},
            {TrackingRole, "tracking"}};
}

void GameLogModel::setHideTracking(bool hide)
{
    if (hide == m_hideTracking)
        return;
    m_hideTracking = hide;
    m_hideSetting.set(hide);
    refresh();
    // Emitted whatever refresh() found: without tracking lines in the log it sees no difference,
    // yet hideTracking has changed.
    Q_EMIT summaryChanged();
}

QString GameLogModel::toggleText() const { return game::trackingToggleText(m_hideTracking, m_trackingCount); }
QString GameLogModel::toggleTooltip() const { return game::trackingToggleTooltip(m_hideTracking); }
QString GameLogModel::emptyHint() const { return game::texts::kEmptyHint; }
QString GameLogModel::allHiddenHint() const { return game::texts::kAllHiddenHint; }
QString GameLogModel::deleteText() const { return game::texts::kDeleteLine; }
QString GameLogModel::deleteTooltip() const { return game::texts::kDeleteLineTooltip; }

const game::LogEntry* GameLogModel::entryAt(int row) const
{
    // The pointer goes into m_rows, so it holds only until the next refresh() that changes the
    // rows.
    return row >= 0 && std::size_t(row) < m_rows.size() ? &m_rows[std::size_t(row)].entry : nullptr;
}

void GameLogModel::activateLink(const QString& link)
{
    const std::optional<CardLink> card = parseCardLink(link);
    if (card && m_onCard)
        m_onCard(card->cardId, card->name);
}

void GameLogModel::deleteLine(int row)
{
    const game::LogEntry* entry = entryAt(row);
    if (!entry || !game::isDeletableLine(*entry) || !m_onDelete)
        return;
    // A copy: the callback changes the game, which updates the rows at once.
    const game::LogEntry line = *entry;
    m_onDelete(line);
}

void GameLogModel::refresh()
{
    // Held for the whole method, because `shown` points into this snapshot's log.
    const std::shared_ptr<const game::GameState> state = m_game.getSnapshot();
    if (!state)
        return;
    // Compared before the assignments below overwrite the old side. Those in turn precede
    // update(), whose signals can make a view ask at once for sentences built from m_people.
    const bool peopleChanged = !samePeople(m_people, *state);
    m_people.players = state->players;
    m_people.names = state->names;
    m_people.events = state->events;

    std::vector<const game::LogEntry*> shown;
    shown.reserve(std::size_t(state->log.size()));
    int tracking = 0;
    bool anyLine = false;
    for (const game::LogEntry& entry : state->log) {
        // Without an event there is nothing to match a row by, so such a line is neither shown nor
        // counted.
        if (!entry.event)
            continue;
        anyLine = true;
        const bool isTracking = game::isTrackingLine(entry);
        tracking += isTracking ? 1 : 0;
        if (!(isTracking && m_hideTracking))
            shown.push_back(&entry);
    }

    // Both read m_rows, so they are taken before update() changes it.
    const int countBefore = count();
    const bool hiddenBefore = allHidden();
    update(shown);
    if (peopleChanged && !m_rows.empty()) {
        // Any cached sentence may hold an old name or seat. Times do not depend on people and
        // stay.
        for (const Row& row : m_rows)
            row.sentence.reset();
        Q_EMIT dataChanged(index(0), index(count() - 1), {SentenceRole, Qt::DisplayRole});
    }

    // allHidden() would still read the old m_logEmpty, so the new value is worked out here.
    // Example: two hidden tracking lines, then a plain line arrives. The log is still not empty
    // and the count is still 2, but hiddenBefore is true and m_rows is no longer empty, so the
    // signal is due.
    const bool summary = anyLine != !m_logEmpty || tracking != m_trackingCount || hiddenBefore != (anyLine && m_rows.empty());
    m_logEmpty = !anyLine;
    m_trackingCount = tracking;
    if (summary)
        Q_EMIT summaryChanged();
    if (countBefore != count())
        Q_EMIT countChanged();
}

// Old A B C D and new A C D E: A is the common prefix and there is no common suffix; B is removed,
// C and D match in place, E is inserted at row 3. Content changes are collected in `changed` and
// reported after all insertions and removals.
void GameLogModel::update(const std::vector<const game::LogEntry*>& shown)
{
    const std::size_t oldCount = m_rows.size();
    const std::size_t newCount = shown.size();
    std::vector<int> changed;
    // Takes over a line that stays. The recorded row number is final, because later insertions and
    // removals happen only further down.
    const auto match = [&](std::size_t row, const game::LogEntry& entry) {
        Row& r = m_rows[row];
        if (sameLine(r.entry, entry))
            return;
        r.entry = entry;
        r.sentence.reset();
        r.time.reset();
        changed.push_back(int(row));
    };
    const auto makeRow = [](const game::LogEntry& entry) {
        return Row{entry, game::isTrackingLine(entry), std::nullopt, std::nullopt};
    };

    // Lines keep their order, so most changes touch only the end: match the common ends first.
    std::size_t prefix = 0;
    while (prefix < oldCount && prefix < newCount && m_rows[prefix].entry.event == shown[prefix]->event) {
        match(prefix, *shown[prefix]);
        ++prefix;
    }
    std::size_t suffix = 0;
    // Limited to what the prefix left, so no row belongs to both ends. Contents are compared after
    // the middle, when these rows have their final numbers.
    while (suffix < oldCount - prefix && suffix < newCount - prefix
           && m_rows[oldCount - 1 - suffix].entry.event == shown[newCount - 1 - suffix]->event)
        ++suffix;

    // The middle: rows whose line is gone are removed, new lines inserted; a line that moved
    // past others is removed and inserted again.
    const std::size_t newEnd = newCount - suffix;
    QSet<const game::GameEvent*> inOld;
    QSet<const game::GameEvent*> inNew;
    // When one side of the middle is empty, the loop never consults the sets, so a plain append
    // skips building them.
    if (oldCount - prefix - suffix > 0 && newEnd > prefix) {
        for (std::size_t row = prefix; row < oldCount - suffix; ++row)
            inOld.insert(m_rows[row].entry.event);
        for (std::size_t j = prefix; j < newEnd; ++j)
            inNew.insert(shown[j]->event);
    }
    // Invariant: the rows before `row` match the shown lines before `j`, and the `oldLeft` old
    // rows still to settle start at `row`. Each pass matches, removes or adds at least one, so the
    // loop ends.
    std::size_t row = prefix;
    std::size_t oldLeft = oldCount - prefix - suffix;
    std::size_t j = prefix;
    while (oldLeft > 0 || j < newEnd) {
        if (oldLeft > 0 && j < newEnd && m_rows[row].entry.event == shown[j]->event) {
            match(row, *shown[j]);
            ++row;
            ++j;
            --oldLeft;
            continue;
        }
        // A run of rows whose lines are gone, or one row whose line moved.
        std::size_t removing = 0;
        while (removing < oldLeft && (j >= newEnd || !inNew.contains(m_rows[row + removing].entry.event)))
            ++removing;
        // Old A B C and new B C A: A is still wanted, but B belongs here and sits further down, so
        // A is taken out and inserted again after C. Leaving A in inOld would make a later pass
        // remove remaining rows in search of it.
        if (removing == 0 && oldLeft > 0 && j < newEnd && inOld.contains(shown[j]->event)) {
            inOld.remove(m_rows[row].entry.event);
            removing = 1;
        }
        if (removing > 0) {
            beginRemoveRows({}, int(row), int(row + removing - 1));
            m_rows.erase(m_rows.begin() + std::ptrdiff_t(row), m_rows.begin() + std::ptrdiff_t(row + removing));
            endRemoveRows();
            oldLeft -= removing;
            continue;
        }
        // A run of new lines.
        std::size_t adding = 0;
        // Stops at a line that a remaining old row may hold, so that row is matched, not
        // duplicated.
        while (j + adding < newEnd && (oldLeft == 0 || !inOld.contains(shown[j + adding]->event)))
            ++adding;
        std::vector<Row> rows;
        rows.reserve(adding);
        for (std::size_t k = 0; k < adding; ++k)
            rows.push_back(makeRow(*shown[j + k]));
        beginInsertRows({}, int(row), int(row + adding - 1));
        m_rows.insert(m_rows.begin() + std::ptrdiff_t(row), std::make_move_iterator(rows.begin()),
                      std::make_move_iterator(rows.end()));
        endInsertRows();
        row += adding;
        j += adding;
    }
    for (std::size_t k = 0; k < suffix; ++k)
        match(row + k, *shown[newEnd + k]);
    emitChanged(changed);
}

void GameLogModel::emitChanged(std::vector<int>& rows)
{
    std::sort(rows.begin(), rows.end());
    // Neighbouring rows share one signal: 2, 3, 4, 7 gives the ranges 2 to 4 and 7 to 7.
    for (std::size_t start = 0; start < rows.size();) {
        std::size_t end = start + 1;
        while (end < rows.size() && rows[end] == rows[end - 1] + 1)
            ++end;
        Q_EMIT dataChanged(index(rows[start]), index(rows[end - 1]));
        start = end;
    }
}

} // namespace hl::gamelog
