/*
 * Serves a one-column tree of owned nodes to Qt's item views. An index carries its node's address:
 * NodeAt turns an index back into a node, and IndexOf finds a node's row by searching its
 * siblings. Top-level nodes live under the hidden FRoot but have a null parent, so a null node and
 * an invalid index both stand for the top level. Add, Remove and the setters announce their
 * changes, which keeps the views and the shared selection in step.
 */
#include "shell/FMainChannelTree.h"

#include <QBrush>
#include <QFont>
#include <algorithm>

namespace ombrel {

bool TTreeNode::SortsBefore(const TTreeNode& other) const
{
    if (Data != other.Data) {
        return Data < other.Data;
    }
    return Text < other.Text;
}

int TTreeNode::RowOf(const TTreeNode* child) const
{
    // A node that is not a child here gives the child count, one past the last row, so callers
    // pass the node's real owner.
    const auto found = std::find_if(FChildren.begin(), FChildren.end(),
                                    [child](const std::unique_ptr<TTreeNode>& node) { return node.get() == child; });
    return static_cast<int>(found - FChildren.begin());
}

TChannelTreeModel::TChannelTreeModel(const TTreeIcons& icons, QObject* parent)
    : QAbstractItemModel(parent), FIcons(icons)
{
}

QModelIndex TChannelTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const TTreeNode* owner = parent.isValid() ? NodeAt(parent) : &FRoot;
    if (column != 0 || row < 0 || row >= owner->ChildCount()) {
        return {};
    }
    return createIndex(row, 0, owner->Child(row));
}

QModelIndex TChannelTreeModel::parent(const QModelIndex& child) const
{
    const TTreeNode* node = NodeAt(child);
    return node != nullptr ? IndexOf(node->Parent()) : QModelIndex();
}

int TChannelTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0) {
        return 0;
    }
    return parent.isValid() ? NodeAt(parent)->ChildCount() : FRoot.ChildCount();
}

int TChannelTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant TChannelTreeModel::data(const QModelIndex& index, int role) const
{
    const TTreeNode* node = NodeAt(index);
    if (node == nullptr) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return node->Text;
    case Qt::DecorationRole:
        return FIcons[static_cast<std::size_t>(node->Image)];
    case Qt::FontRole:
        if (node->Unread) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case Qt::ForegroundRole:
        return node->Unread ? QVariant(QBrush(UnreadColor)) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags TChannelTreeModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

TTreeNode* TChannelTreeModel::Add(TTreeNode* parent, const QString& text, int data, int image)
{
    auto node = std::make_unique<TTreeNode>(parent, text, data, image);
    std::vector<std::unique_ptr<TTreeNode>>& siblings = Owner(parent)->FChildren;
    // The upper bound puts a new node behind its equals, so duplicates stay in the order they were
    // added. With data numbers 1, 1, 3, a new 2 goes to row 2.
    const auto place = std::upper_bound(
        siblings.begin(), siblings.end(), node,
        [](const std::unique_ptr<TTreeNode>& a, const std::unique_ptr<TTreeNode>& b) { return a->SortsBefore(*b); });
    const int row = static_cast<int>(place - siblings.begin());
    beginInsertRows(IndexOf(parent), row, row);
    TTreeNode* added = siblings.insert(place, std::move(node))->get();
    endInsertRows();
    return added;
}

void TChannelTreeModel::Remove(TTreeNode* node)
{
    TTreeNode* owner = Owner(node->Parent());
    const int row = owner->RowOf(node);
    beginRemoveRows(IndexOf(node->Parent()), row, row);
    // Erasing destroys the node with its whole subtree, so pointers to them are dead afterwards.
    // The announcement comes first because the selection moves off the node while it still exists.
    owner->FChildren.erase(owner->FChildren.begin() + row);
    endRemoveRows();
}

void TChannelTreeModel::Clear()
{
    // Cleared while the nodes still exist, and with its change signals. The model reset alone
    // would empty the selection silently.
    FSelection.clear();
    beginResetModel();
    FRoot.FChildren.clear();
    endResetModel();
}

void TChannelTreeModel::SetImage(TTreeNode* node, int image)
{
    if (node == nullptr || node->Image == image) {
        return;
    }
    node->Image = image;
    const QModelIndex changed = IndexOf(node);
    emit dataChanged(changed, changed, {Qt::DecorationRole});
}

void TChannelTreeModel::SetUnread(TTreeNode* node, bool unread)
{
    if (node->Unread == unread) {
        return;
    }
    node->Unread = unread;
    const QModelIndex changed = IndexOf(node);
    emit dataChanged(changed, changed, {Qt::FontRole, Qt::ForegroundRole});
}

QModelIndex TChannelTreeModel::IndexOf(const TTreeNode* node) const
{
    if (node == nullptr) {
        return {};
    }
    const TTreeNode* owner = node->Parent() != nullptr ? node->Parent() : &FRoot;
    // The row is searched anew on each call, as a stored one would go stale when a sibling is
    // added or removed before it.
    return createIndex(owner->RowOf(node), 0, const_cast<TTreeNode*>(node));
}

TTreeNode* TChannelTreeModel::NodeAt(const QModelIndex& index)
{
    return index.isValid() ? static_cast<TTreeNode*>(index.internalPointer()) : nullptr;
}

void TChannelTreeModel::SetCurrent(const TTreeNode* node)
{
    // One call moves the current index and the selection together, which Current() relies on. A
    // null node gives an invalid index.
    FSelection.setCurrentIndex(IndexOf(node), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

} // namespace ombrel
