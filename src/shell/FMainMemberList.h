#pragma once
// The member list (ListView1): one row per member with its status icon, changed item by item by the
// session list's fill so that a join or a part does not rebuild the list. A row keeps only its caption and
// image index: a channel of thousands costs little more than the names. The caption is kept as the
// session gives it (a short nick fits inside the row) and becomes a QString only when the list shows it.
#include "sessions/SessionInterfaces.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QIcon>
#include <QListView>
#include <QTimer>
#include <array>
#include <cstdint>
#include <vector>

namespace ombrel {

// Icons by image index (a member's State): 0 operator, 1 voice, 2 operator and voice, 3 half-op.
using TMemberIcons = std::array<QIcon, 4>;

// The rows behind the member list. Inserts and removals tell the view row by row, so its selection and
// scroll position stay; a splice of many rows is one layout change that moves the selection with its rows;
// a refill in one go is a reset.
class TMemberListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // Any index outside the icons shows a blank.
    TMemberListModel(const TMemberIcons& icons, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    int Count() const { return static_cast<int>(FRows.size()); }
    const WideString& Caption(int row) const { return FRows[static_cast<std::size_t>(row)].Caption; }
    int ImageIndex(int row) const { return FRows[static_cast<std::size_t>(row)].Image; }
    void Insert(int row, const WideString& caption, int imageIndex);
    void Remove(int row);
    void Splice(const std::vector<int>& removed, const std::vector<TMemberRowInsert>& added);
    void SetImageIndex(int row, int imageIndex);
    void Clear();

    // Between these the changes are not signalled one by one: the view sees one reset at the end.
    void BeginRefill();
    void EndRefill();
    bool Refilling() const { return FRefilling; }

private:
    struct TRow {
        WideString Caption;
        std::int8_t Image;
    };

    const QIcon& IconFor(int imageIndex) const;

    TMemberIcons FIcons;
    QIcon FBlank;
    std::vector<TRow> FRows;
    bool FRefilling = false;
};

class TMemberListView : public QListView, public IMemberListView {
    Q_OBJECT
public:
    TMemberListView(const TMemberIcons& icons, QWidget* parent);

    int Count() const override { return FModel->Count(); }
    WideString Caption(int index) const override;
    bool Selected(int index) const override;
    void Insert(int index, const WideString& caption, int imageIndex, bool selected) override;
    void Delete(int index) override;
    void SetImageIndex(int index, int imageIndex) override;
    void Splice(const std::vector<int>& removed, const std::vector<TMemberRowInsert>& added) override;
    // Inside BeginUpdate and EndUpdate a clear starts a refill: the rows that follow come on screen, with
    // their selection, at EndUpdate.
    void Clear() override;
    void BeginUpdate() override;
    void EndUpdate() override;

    QString RowCaption(int index) const;
    int ImageIndex(int index) const { return FModel->ImageIndex(index); }
    // Ascending.
    std::vector<int> SelectedRows() const;
    void SelectRow(int index);

    // Lays the rows out at most once per LayoutIntervalMs: every join or part asks for a layout of all
    // rows, which in a busy channel of thousands would otherwise run after each line.
    void doItemsLayout() override;

protected:
    // A paint or a click lays out the rows first if their layout is held back or pending: each insert or
    // removal drops the rows' layout, the window paints more often than LayoutIntervalMs, and a click on
    // rows not laid out finds none (and clears the selection).
    bool viewportEvent(QEvent* event) override;

private:
    void LayOutHeldBack();
    void LayOutNow();
    void SelectionChanged();
    void SelectPendingRows();

    TMemberListModel* FModel; // a child of the view
    // The rows to select once a refill is on screen, ascending.
    std::vector<int> FPendingSelection;
    int FUpdateDepth = 0;
    bool FForced = false;
    QElapsedTimer FLastLayout;
    QTimer FLayoutTimer;
};

} // namespace ombrel
