#include "shell/FMainMemberList.h"
#include "ui/UiHelpers.h"

#include <QEvent>
#include <QPixmap>
#include <QScopedValueRollback>

namespace ombrel {

namespace {

constexpr int ImageRole = Qt::UserRole;
constexpr int LayoutIntervalMs = 100;

} // namespace

TMemberListView::TMemberListView(const std::array<QIcon, 3>& icons, QWidget* parent)
    : QListWidget(parent), FIcons(icons)
{
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    FBlank = QIcon(blank); // rows without status keep their names in line with the others
    setObjectName(QStringLiteral("ListView1"));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true); // thousands of members lay out without measuring each row
    setIconSize(QSize(16, 16));
    connect(this, &QListWidget::itemSelectionChanged, this, &TMemberListView::SelectionChanged);
    FLayoutTimer.setSingleShot(true);
    connect(&FLayoutTimer, &QTimer::timeout, this, &TMemberListView::doItemsLayout);
}

void TMemberListView::doItemsLayout()
{
    if (!FPainting && FLastLayout.isValid() && FLastLayout.elapsed() < LayoutIntervalMs) {
        if (!FLayoutTimer.isActive()) {
            FLayoutTimer.start(LayoutIntervalMs - static_cast<int>(FLastLayout.elapsed()));
        }
        return;
    }
    LayOutNow();
}

bool TMemberListView::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::Paint) {
        return QListWidget::viewportEvent(event);
    }
    {
        const QScopedValueRollback painting(FPainting, true);
        executeDelayedItemsLayout(); // the list's own paint does not run a posted layout
    }
    if (FLayoutTimer.isActive()) {
        LayOutNow();
    }
    return QListWidget::viewportEvent(event);
}

void TMemberListView::LayOutNow()
{
    FLayoutTimer.stop();
    FLastLayout.start();
    QListWidget::doItemsLayout();
}

WideString TMemberListView::Caption(int index) const { return ToWide(item(index)->text()); }

bool TMemberListView::Selected(int index) const { return item(index)->isSelected(); }

void TMemberListView::Insert(int index, const WideString& caption, int imageIndex, bool selected)
{
    auto* row = new QListWidgetItem(IconFor(imageIndex), ToQString(caption));
    row->setData(ImageRole, imageIndex);
    insertItem(index, row);
    row->setSelected(selected);
}

void TMemberListView::Delete(int index) { delete takeItem(index); }

void TMemberListView::SetImageIndex(int index, int imageIndex)
{
    QListWidgetItem* row = item(index);
    row->setData(ImageRole, imageIndex);
    row->setIcon(IconFor(imageIndex));
}

void TMemberListView::Clear() { clear(); }

void TMemberListView::BeginUpdate()
{
    if (FUpdateDepth++ == 0) {
        setUpdatesEnabled(false);
    }
}

void TMemberListView::EndUpdate()
{
    if (--FUpdateDepth == 0) {
        setUpdatesEnabled(true);
    }
}

int TMemberListView::ImageIndex(int index) const { return item(index)->data(ImageRole).toInt(); }

std::vector<int> TMemberListView::SelectedRows() const
{
    std::vector<int> rows;
    for (int i = 0; i < count(); ++i) {
        if (item(i)->isSelected()) {
            rows.push_back(i);
        }
    }
    return rows;
}

void TMemberListView::SelectionChanged()
{
    if (OnSelectionChange) {
        OnSelectionChange(this);
    }
}

QIcon TMemberListView::IconFor(int imageIndex) const
{
    if (imageIndex < 0 || imageIndex >= static_cast<int>(FIcons.size())) {
        return FBlank;
    }
    return FIcons[static_cast<std::size_t>(imageIndex)];
}

} // namespace ombrel
