/*
 * Mirrors the store's list of play areas as rows and reports each change as a narrow row update.
 * Edits travel in a circle: add(), remove() and clear() hand a new list to the store, whose change
 * notice runs follow(), and after construction only follow() writes m_rows. The mode for the next
 * box is kept here and not in the store; its hint and colours are looked up through nextStyle().
 */
#include "table/playareamodel.h"

#include "table/playareastore.h"

#include <algorithm>

namespace hl::table {

PlayAreaModel::PlayAreaModel(PlayAreaStore& store, QObject* parent)
    : QAbstractListModel(parent), m_store(store), m_rows(store.list())
{
    m_subscriptions += m_store.changed.on([this] { follow(); });
}

PlayAreaModel::~PlayAreaModel() = default;

int PlayAreaModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so an area has no child rows.
    return parent.isValid() ? 0 : count();
}

QVariant PlayAreaModel::data(const QModelIndex& index, int role) const
{
    // Also rejects an index of another model or past the last row, which keeps the subscript below
    // in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PlayArea& area = m_rows[std::size_t(index.row())];
    const AreaModeStyle& style = areaModeStyle(area.mode);
    switch (role) {
    case ModeRole:
        return recognition::modeName(area.mode);
    case RectRole:
        return area.rect;
    case LabelRole:
        return style.areaLabel;
    case ZoneRole:
        return style.zone;
    case BorderRole:
        return style.border;
    case EditingBorderRole:
        return style.editingBorder;
    case FillRole:
        return style.fill;
    case EditingFillRole:
        return style.editingFill;
    case StripedRole:
        return style.striped;
    case LabelColorRole:
        return style.label;
    default:
        return {};
    }
}

QHash<int, QByteArray> PlayAreaModel::roleNames() const
{
    return {{ModeRole, "mode"},       {RectRole, "rect"},
            {LabelRole, "label"},     {ZoneRole, "zone"},
            {BorderRole, "border"},   {EditingBorderRole, "editingBorder"},
            {FillRole, "fill"},       {EditingFillRole, "editingFill"},
            {StripedRole, "stripes"}, {LabelColorRole, "labelColor"}};
}

bool PlayAreaModel::veiled() const
{
    // False for an empty list. The answer can change only when the include rectangles do, so
    // includeRectsChanged serves as its signal too.
    return std::any_of(m_rows.begin(), m_rows.end(),
                       [](const PlayArea& area) { return area.mode == PlayArea::Mode::Include; });
}

QVariantList PlayAreaModel::includeRects() const
{
    QVariantList rects;
    for (const PlayArea& area : m_rows) {
        if (area.mode == PlayArea::Mode::Include)
            rects.append(area.rect);
    }
    return rects;
}

QStringList PlayAreaModel::modeChoices() const
{
    // The labels follow kAreaModes, so a position in this list is the index that setNextMode()
    // takes.
    QStringList labels;
    for (PlayArea::Mode mode : kAreaModes)
        labels.append(areaModeStyle(mode).choiceLabel);
    return labels;
}

void PlayAreaModel::setNextMode(int index)
{
    // Keeps m_nextMode a valid index into kAreaModes; nextStyle() and add() use it without a check
    // of their own.
    if (index < 0 || index >= int(kAreaModes.size()) || index == m_nextMode)
        return;
    m_nextMode = index;
    Q_EMIT nextModeChanged();
}

const AreaModeStyle& PlayAreaModel::nextStyle() const
{
    return areaModeStyle(kAreaModes[std::size_t(m_nextMode)]);
}

QString PlayAreaModel::hint() const
{
    return nextStyle().hint;
}

QColor PlayAreaModel::selectionColor() const
{
    return nextStyle().selection;
}

QColor PlayAreaModel::nextBorder() const
{
    return nextStyle().editingBorder;
}

QColor PlayAreaModel::nextFill() const
{
    return nextStyle().editingFill;
}

bool PlayAreaModel::nextStriped() const
{
    return nextStyle().striped;
}

bool PlayAreaModel::add(const QVariantList& rect)
{
    if (rect.size() != 4)
        return false;
    const QRectF box(QPointF(rect[0].toDouble(), rect[1].toDouble()), QPointF(rect[2].toDouble(), rect[3].toDouble()));
    // The corners must come in order: [0.6, 0.2, 0.3, 0.5] has a width of -0.3 and is refused. The
    // negated form refuses a NaN coordinate as well.
    if (!(box.width() > kMinAreaSize) || !(box.height() > kMinAreaSize))
        return false;
    // Works on a copy of the store's list and leaves m_rows alone, which follow() updates once the
    // store reports the change.
    PlayAreas areas = m_store.list();
    areas.push_back({kAreaModes[std::size_t(m_nextMode)], box});
    m_store.set(areas);
    return true;
}

void PlayAreaModel::remove(int row)
{
    PlayAreas areas = m_store.list();
    // Checked against the store's list, because that is the list the row is erased from.
    if (row < 0 || row >= int(areas.size()))
        return;
    areas.erase(areas.begin() + row);
    m_store.set(areas);
}

void PlayAreaModel::clear()
{
    // In follow() an empty list leaves no common head or tail, so all existing rows go in one
    // removal.
    m_store.set({});
}

// Rows keep their place: only the rows between the unchanged head and tail are replaced, and a
// list of the same length changes in place (a turn of the picture moves every area).
void PlayAreaModel::follow()
{
    const PlayAreas& fresh = m_store.list();
    const std::size_t oldSize = m_rows.size();
    // Taken before m_rows changes, for the comparison at the end.
    const QVariantList holesBefore = includeRects();
    if (fresh.size() == oldSize) {
        std::size_t first = 0;
        while (first < oldSize && m_rows[first] == fresh[first])
            ++first;
        // The backward search below relies on this return: it needs at least one difference to
        // stop at, and for two empty lists oldSize - 1 would wrap around.
        if (first == oldSize)
            return;
        std::size_t last = oldSize - 1;
        while (m_rows[last] == fresh[last])
            --last;
        m_rows = fresh;
        // One range covers the first to the last difference: if rows 1 and 3 of five changed, rows
        // 1 to 3 are reported, row 2 included.
        Q_EMIT dataChanged(index(int(first)), index(int(last)));
    } else {
        std::size_t head = 0;
        while (head < oldSize && head < fresh.size() && m_rows[head] == fresh[head])
            ++head;
        std::size_t tail = 0;
        // The tail may only use rows the head left over. Going from [A, A] to [A], the head takes
        // one A and the tail must stay 0, or A would count twice and the unsigned sizes below
        // would wrap.
        while (tail < oldSize - head && tail < fresh.size() - head
               && m_rows[oldSize - 1 - tail] == fresh[fresh.size() - 1 - tail])
            ++tail;
        if (oldSize - head - tail > 0) {
            // The end row is inclusive: from [A, B, C] to [A, C], head and tail are both 1, and
            // rows 1 to 3 - 1 - 1 = 1 are removed.
            beginRemoveRows({}, int(head), int(oldSize - tail - 1));
            m_rows.erase(m_rows.begin() + std::ptrdiff_t(head), m_rows.end() - std::ptrdiff_t(tail));
            endRemoveRows();
        }
        if (fresh.size() - head - tail > 0) {
            // By now m_rows holds just the head and the tail, so the new middle goes in at head.
            beginInsertRows({}, int(head), int(fresh.size() - tail - 1));
            m_rows.insert(m_rows.begin() + std::ptrdiff_t(head), fresh.begin() + std::ptrdiff_t(head),
                          fresh.end() - std::ptrdiff_t(tail));
            endInsertRows();
        }
        // This branch is reached only when the sizes differ, so the count has certainly changed.
        Q_EMIT countChanged();
    }
    // Changes to areas of other modes leave the holes equal, and the veil is not redrawn for them.
    if (includeRects() != holesBefore)
        Q_EMIT includeRectsChanged();
}

} // namespace hl::table
