#pragma once
// The member list (ListView1): one row per member with its status icon, changed item by item by the
// session list's fill so that a join or a part does not rebuild the list.
#include "sessions/SessionInterfaces.h"

#include <QIcon>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTimer>

#include <array>

namespace ombrel {

class TMemberListView : public QListWidget, public IMemberListView {
    Q_OBJECT
public:
    // Icons by member state: 0 operator, 1 voice, 2 operator and voice.
    TMemberListView(const std::array<QIcon, 3>& icons, QWidget* parent);

    int Count() const override { return count(); }
    WideString Caption(int index) const override;
    bool Selected(int index) const override;
    void Insert(int index, const WideString& caption, int imageIndex, bool selected) override;
    void Delete(int index) override;
    void SetImageIndex(int index, int imageIndex) override;
    void Clear() override;
    void BeginUpdate() override;
    void EndUpdate() override;

    int ImageIndex(int index) const;
    std::vector<int> SelectedRows() const;

    // Lays the rows out at most once per LayoutIntervalMs: every join or part asks for a layout of all
    // rows, which in a busy channel of thousands would otherwise run after each line.
    void doItemsLayout() override;

protected:
    // A paint lays out the rows first if their layout is held back or pending: each insert or removal
    // drops the rows' layout, and the window paints more often than LayoutIntervalMs.
    bool viewportEvent(QEvent* event) override;

private:
    void LayOutNow();
    void SelectionChanged();
    QIcon IconFor(int imageIndex) const;

    std::array<QIcon, 3> FIcons;
    QIcon FBlank;
    int FUpdateDepth = 0;
    bool FPainting = false;
    QElapsedTimer FLastLayout;
    QTimer FLayoutTimer;
};

} // namespace ombrel
