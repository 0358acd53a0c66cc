/*
 * Keeps the state behind a search field: its text, the suggested names, the highlighted row and
 * whether the list is open. A new text goes through restart(), which drops the earlier delay and
 * request; when the new delay ends, ask() sends the text to the card database, and an answer that
 * still fits the text reaches setSuggestions(). Keys and hovering only move the highlight or lead
 * to pick(), which reports a name and resets the field. Setters emit only on a real change, so
 * bindings can write a value back without a loop.
 */
#include "cards/cardsearchmodel.h"

#include "cards/carddatabaseclient.h"
#include "cards/cardservices.h"
#include "cards/cardtexts.h"
#include "core/clock.h"

namespace hl::cards {

CardSearchModel::CardSearchModel(QObject* parent) : QObject(parent)
{
    // expanded() depends on the row count as well as on m_open, so a new count has to be announced
    // here; setOpen() covers the other half.
    connect(&m_suggestions, &RecordListModel::countChanged, this, &CardSearchModel::expandedChanged);
}

CardSearchModel::~CardSearchModel()
{
    // The delay's callback holds a bare `this`, so it must not outlive the model.
    stopTimer();
    m_cancel.cancel();
}

void CardSearchModel::stopTimer()
{
    // A timer id means something only to the clock that gave it, so both are kept and cleared
    // together; 0 stands for no delay.
    if (m_timer && m_timerClock)
        m_timerClock->cancel(m_timer);
    m_timer = 0;
    m_timerClock = nullptr;
}

void CardSearchModel::setServices(CardServices* services)
{
    if (services == m_services)
        return;
    // The old delay runs on the old services' clock. It is not started again here: the next text
    // change or shown() does that.
    stopTimer();
    m_services = services;
    Q_EMIT servicesChanged();
}

void CardSearchModel::setIncludeExtras(bool on)
{
    if (on == m_includeExtras)
        return;
    m_includeExtras = on;
    Q_EMIT includeExtrasChanged();
}

QString CardSearchModel::placeholder() const
{
    return m_placeholder.isEmpty() ? texts::searchPlaceholder() : m_placeholder;
}

void CardSearchModel::setPlaceholder(const QString& text)
{
    if (text == m_placeholder)
        return;
    m_placeholder = text;
    Q_EMIT placeholderChanged();
}

void CardSearchModel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
    setOpen(true);
    restart();
}

void CardSearchModel::shown()
{
    restart();
}

void CardSearchModel::focused()
{
    setOpen(true);
}

void CardSearchModel::restart()
{
    m_cancel.cancel();
    // The next request gets a signal of its own, apart from the one just cancelled.
    m_cancel = CancelSignal();
    stopTimer();
    if (!m_services)
        return;
    m_timerClock = &m_services->clock();
    m_timer = m_timerClock->callAfter(kDelayMs, [this] {
        // The delay has run out, so its id is forgotten before asking and stopTimer() has nothing
        // left to cancel.
        m_timer = 0;
        m_timerClock = nullptr;
        ask();
    });
}

void CardSearchModel::ask()
{
    if (!m_services)
        return;
    const QString asked = m_text;
    m_services->cards().suggestNames(asked, m_cancel, m_includeExtras, this, [this, asked](const Answer<QStringList>& answer) {
        // An answer for "sol" is dropped when the text has become "sol r" meanwhile.
        if (answer.ok() && asked == m_text)
            setSuggestions(answer.value->mid(0, kMaxSuggestions));
    });
}

void CardSearchModel::setSuggestions(const QStringList& names)
{
    QList<QJsonObject> rows;
    for (const QString& name : names)
        rows.append({{QStringLiteral("name"), name}});
    m_suggestions.setRecords(rows);
    // The rows are set first, so the index is valid when highlightedChanged is heard; -1 means no
    // row.
    setHighlighted(rows.isEmpty() ? -1 : 0);
}

bool CardSearchModel::key(int key)
{
    const int count = m_suggestions.count();
    switch (key) {
    case Qt::Key_Down:
        // The highlight stops at the ends: with 3 rows, Down on row 2 stays on 2, and Up on row 0
        // stays on 0.
        if (count > 0)
            setHighlighted(std::min(m_highlighted + 1, count - 1));
        return true;
    case Qt::Key_Up:
        if (count > 0)
            setHighlighted(std::max(m_highlighted - 1, 0));
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_highlighted >= 0 && m_highlighted < count) {
            pick(m_highlighted);
            return true;
        }
        return false;
    case Qt::Key_Escape:
        // Escape closes the list but is reported as not consumed, so the caller can still act on
        // it.
        close();
        return false;
    default:
        return false;
    }
}

void CardSearchModel::hover(int index)
{
    if (index >= 0 && index < m_suggestions.count())
        setHighlighted(index);
}

void CardSearchModel::pick(int index)
{
    if (index < 0 || index >= m_suggestions.count())
        return;
    // Copied out first, because setSuggestions({}) below empties the records.
    const QString name = m_suggestions.records().at(index).value(QStringLiteral("name")).toString();
    Q_EMIT picked(name);
    // Cleared directly, since setText() would open the list again.
    m_text.clear();
    Q_EMIT textChanged();
    restart();
    setSuggestions({});
    setOpen(false);
}

void CardSearchModel::close()
{
    setOpen(false);
}

void CardSearchModel::setOpen(bool open)
{
    if (open == m_open)
        return;
    // Taken before m_open changes, to tell whether opening or closing alters what is visible; with
    // no rows it does not.
    const bool wasExpanded = expanded();
    m_open = open;
    Q_EMIT openChanged();
    if (wasExpanded != expanded())
        Q_EMIT expandedChanged();
}

void CardSearchModel::setHighlighted(int index)
{
    if (index == m_highlighted)
        return;
    m_highlighted = index;
    Q_EMIT highlightedChanged();
}

} // namespace hl::cards
