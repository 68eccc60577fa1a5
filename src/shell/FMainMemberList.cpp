/*
 * Holds the member rows and shows them in a list whose selection survives edits and whose layouts
 * are spaced out. Edits on the view go to the model, which signals them, or stays silent during a
 * refill. A Clear inside BeginUpdate starts a refill; until the outermost EndUpdate the selection
 * is kept in FPendingSelection as row numbers, shifted along with inserts, deletes and splices,
 * and only then handed to the selection model. Layout requests wait for LayoutIntervalMs unless a
 * paint or a mouse button needs the rows now.
 */
#include "shell/FMainMemberList.h"

#include "sessions/MemberSplice.h"
#include "ui/UiHelpers.h"

#include <QEvent>
#include <QItemSelection>
#include <QPixmap>
#include <QScopedValueRollback>
#include <algorithm>

namespace ombrel {

namespace {

constexpr int LayoutIntervalMs = 100;

// Moves the rows from From on by Offset, as an insert or a removal at From does.
void ShiftRows(std::vector<int>& rows, int from, int offset)
{
    // Rows 2 and 5 with an insert at 3 become 2 and 6. For a removal the removed row itself must
    // already be gone from the list, or it would turn into its neighbour's number.
    for (int& row : rows) {
        if (row >= from) {
            row += offset;
        }
    }
}

} // namespace

// --- TMemberListModel ---------------------------------------------------------------------------------

TMemberListModel::TMemberListModel(const TMemberIcons& icons, QObject* parent)
    : QAbstractListModel(parent), FIcons(icons)
{
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    FBlank = QIcon(blank); // rows without status keep their names in line with the others
}

int TMemberListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Count();
}

QVariant TMemberListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= Count()) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return ToQString(Caption(index.row()));
    case Qt::DecorationRole:
        return IconFor(ImageIndex(index.row()));
    default:
        return {};
    }
}

Qt::ItemFlags TMemberListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

void TMemberListModel::Insert(int row, const WideString& caption, int imageIndex)
{
    Q_ASSERT(row >= 0 && row <= Count());
    // During a refill the model is already inside a reset, where a row insert must not be
    // announced as well.
    if (!FRefilling) {
        beginInsertRows({}, row, row);
    }
    FRows.insert(FRows.begin() + row, TRow{caption, static_cast<std::int8_t>(imageIndex)});
    if (!FRefilling) {
        endInsertRows();
    }
}

void TMemberListModel::Remove(int row)
{
    Q_ASSERT(row >= 0 && row < Count());
    if (!FRefilling) {
        beginRemoveRows({}, row, row);
    }
    FRows.erase(FRows.begin() + row);
    if (!FRefilling) {
        endRemoveRows();
    }
}

void TMemberListModel::Splice(const std::vector<int>& removed, const std::vector<TMemberRowInsert>& added)
{
    // A single insert or removal takes the row signals, which need no remapping of indexes.
    if (removed.empty() && added.size() == 1) {
        Insert(added.front().Index, added.front().Row.Caption, added.front().Row.ImageIndex);
        return;
    }
    if (removed.size() == 1 && added.empty()) {
        Remove(removed.front());
        return;
    }
    const auto splice = [&] {
        SpliceRows(FRows, removed, InsertIndexes(added), [&](std::size_t i) {
            return TRow{added[i].Row.Caption, static_cast<std::int8_t>(added[i].Row.ImageIndex)};
        });
    };
    if (FRefilling) {
        splice();
        return;
    }
    // Row by row every insert would move every row after it; one layout change moves each row once.
    emit layoutAboutToBeChanged();
    splice();
    // The list is read after layoutAboutToBeChanged, because the selection model turns its
    // selection into persistent indexes on that signal. These still hold the old row numbers,
    // although FRows has already changed.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before) {
        // A negative row means the row was removed. Its index becomes invalid, which drops it from
        // the selection.
        const int row = SplicedRow(old.row(), removed, added);
        after.push_back(row < 0 ? QModelIndex() : index(row));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void TMemberListModel::SetImageIndex(int row, int imageIndex)
{
    FRows[static_cast<std::size_t>(row)].Image = static_cast<std::int8_t>(imageIndex);
    if (!FRefilling) {
        const QModelIndex changed = index(row);
        emit dataChanged(changed, changed, {Qt::DecorationRole});
    }
}

void TMemberListModel::Clear()
{
    if (FRefilling) {
        FRows.clear();
        return;
    }
    beginResetModel();
    FRows.clear();
    endResetModel();
}

void TMemberListModel::BeginRefill()
{
    beginResetModel();
    FRefilling = true;
}

void TMemberListModel::EndRefill()
{
    // The flag drops before the reset is signalled, so whatever reacts to the signal finds the
    // model in its normal state.
    FRefilling = false;
    endResetModel();
}

const QIcon& TMemberListModel::IconFor(int imageIndex) const
{
    // Covers members without status: -1 shows the blank, as does 4, one past the last icon.
    if (imageIndex < 0 || imageIndex >= static_cast<int>(FIcons.size())) {
        return FBlank;
    }
    return FIcons[static_cast<std::size_t>(imageIndex)];
}

// --- TMemberListView ----------------------------------------------------------------------------------

TMemberListView::TMemberListView(const TMemberIcons& icons, QWidget* parent)
    : QListView(parent), FModel(new TMemberListModel(icons, this))
{
    setObjectName(QStringLiteral("ListView1"));
    setModel(FModel);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true); // thousands of members lay out without measuring each row
    setIconSize(QSize(16, 16));
    // Must follow setModel, which gives the view a new selection model; a connection made earlier
    // would listen to the old one.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &TMemberListView::SelectionChanged);
    FLayoutTimer.setSingleShot(true);
    connect(&FLayoutTimer, &QTimer::timeout, this, &TMemberListView::doItemsLayout);
}

void TMemberListView::doItemsLayout()
{
    // The first layout runs at once because FLastLayout is not yet valid. A request 30 ms after a
    // layout starts the timer for the remaining 70 ms, and later requests find it running. Should
    // the timer fire slightly early, this check starts it again for the rest.
    if (!FForced && FLastLayout.isValid() && FLastLayout.elapsed() < LayoutIntervalMs) {
        if (!FLayoutTimer.isActive()) {
            FLayoutTimer.start(LayoutIntervalMs - static_cast<int>(FLastLayout.elapsed()));
        }
        return;
    }
    LayOutNow();
}

bool TMemberListView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Paint:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        LayOutHeldBack();
        break;
    default:
        break;
    }
    return QListView::viewportEvent(event);
}

void TMemberListView::LayOutHeldBack()
{
    {
        // A layout that Qt still has pending runs through doItemsLayout, and the flag lets it past
        // the interval check. The flag is restored at the end of the block.
        const QScopedValueRollback forced(FForced, true);
        executeDelayedItemsLayout(); // the list's own paint does not run a posted layout
    }
    // A request already held back is no longer pending for Qt and is known only by the running
    // timer. If the forced layout above has run, it stopped the timer, so the rows are not laid
    // out twice.
    if (FLayoutTimer.isActive()) {
        LayOutNow();
    }
}

void TMemberListView::LayOutNow()
{
    // This layout covers the held-back request too, so its timer is no longer needed. The interval
    // counts from the start of the layout.
    FLayoutTimer.stop();
    FLastLayout.start();
    QListView::doItemsLayout();
}

WideString TMemberListView::Caption(int index) const
{
    return FModel->Caption(index);
}

QString TMemberListView::RowCaption(int index) const
{
    return ToQString(FModel->Caption(index));
}

bool TMemberListView::Selected(int index) const
{
    // The binary search needs FPendingSelection in ascending order, which SelectRow keeps. The
    // selection model knows nothing of the new rows yet.
    if (FModel->Refilling()) {
        return std::binary_search(FPendingSelection.begin(), FPendingSelection.end(), index);
    }
    return selectionModel()->isSelected(FModel->index(index));
}

void TMemberListView::Insert(int index, const WideString& caption, int imageIndex, bool selected)
{
    FModel->Insert(index, caption, imageIndex);
    // Shifted before the new row is selected, otherwise a new row 3 would itself move to 4.
    // Outside a refill the list is empty and this does nothing.
    ShiftRows(FPendingSelection, index, 1);
    if (selected) {
        SelectRow(index);
    }
}

void TMemberListView::Delete(int index)
{
    FModel->Remove(index);
    // With rows 2, 3 and 5 pending, deleting 3 leaves 2 and 5, then 2 and 4. If 3 stayed in, the
    // shift would make it a second 2.
    std::erase(FPendingSelection, index);
    ShiftRows(FPendingSelection, index, -1);
}

void TMemberListView::Splice(const std::vector<int>& removed, const std::vector<TMemberRowInsert>& added)
{
    FModel->Splice(removed, added);
    std::vector<int> pending;
    for (int row : FPendingSelection) {
        if (const int moved = SplicedRow(row, removed, added); moved >= 0) {
            pending.push_back(moved);
        }
    }
    FPendingSelection = std::move(pending);
}

void TMemberListView::SetImageIndex(int index, int imageIndex)
{
    FModel->SetImageIndex(index, imageIndex);
}

void TMemberListView::Clear()
{
    FPendingSelection.clear();
    // A second clear in the same update finds the refill open and only empties the rows. Without
    // BeginUpdate the model resets at once.
    if (FUpdateDepth > 0 && !FModel->Refilling()) {
        FModel->BeginRefill();
    }
    FModel->Clear();
}

void TMemberListView::BeginUpdate()
{
    if (FUpdateDepth++ == 0) {
        setUpdatesEnabled(false);
    }
}

void TMemberListView::EndUpdate()
{
    if (--FUpdateDepth > 0) {
        return;
    }
    // The order matters: rows can be selected only after the reset has ended, and painting is
    // allowed again last, so the list is not painted without its selection.
    if (FModel->Refilling()) {
        FModel->EndRefill();
        SelectPendingRows();
    }
    setUpdatesEnabled(true);
}

std::vector<int> TMemberListView::SelectedRows() const
{
    if (FModel->Refilling()) {
        return FPendingSelection;
    }
    std::vector<int> rows;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            rows.push_back(row);
        }
    }
    // Ranges come in the order they were selected, so 7 followed by 2 to 4 is sorted into 2, 3, 4,
    // 7.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TMemberListView::SelectRow(int index)
{
    if (FModel->Refilling()) {
        // Inserts at the sorted place and skips a row already there, which keeps the list
        // ascending and free of duplicates.
        auto at = std::lower_bound(FPendingSelection.begin(), FPendingSelection.end(), index);
        if (at == FPendingSelection.end() || *at != index) {
            FPendingSelection.insert(at, index);
        }
        return;
    }
    selectionModel()->select(FModel->index(index), QItemSelectionModel::Select);
}

void TMemberListView::SelectPendingRows()
{
    QItemSelection selection;
    // Joins neighbouring rows into ranges: 2, 3, 4, 7 become 2 to 4 and 7. All ranges go to the
    // selection model in one call, instead of one call and one change signal per row.
    for (std::size_t first = 0; first < FPendingSelection.size();) {
        std::size_t last = first;
        while (last + 1 < FPendingSelection.size() && FPendingSelection[last + 1] == FPendingSelection[last] + 1) {
            ++last;
        }
        selection.select(FModel->index(FPendingSelection[first]), FModel->index(FPendingSelection[last]));
        first = last + 1;
    }
    FPendingSelection.clear();
    if (!selection.isEmpty()) {
        selectionModel()->select(selection, QItemSelectionModel::Select);
    }
}

void TMemberListView::SelectionChanged()
{
    if (OnSelectionChange) {
        OnSelectionChange(this);
    }
}

} // namespace ombrel
