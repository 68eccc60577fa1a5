#pragma once
// The server and channel tree's nodes (TreeView1): a model of our own with its current node, so the nodes,
// the selection and the unread marks live without a view. The tree is hidden with a single server, and a
// tree view costs its code pages: the view is made when the tree is first shown and then shows these nodes.
#include <QAbstractItemModel>
#include <QColor>
#include <QIcon>
#include <QItemSelectionModel>
#include <array>
#include <memory>
#include <vector>

namespace ombrel {

// Icons by image: server not connected, connected; channel not joined, joined.
using TTreeIcons = std::array<QIcon, 4>;

// The unread mark's colour, on the channel tabs and the tree nodes.
constexpr QColor UnreadColor(200, 0, 0);

class TTreeNode {
public:
    TTreeNode(TTreeNode* parent, const QString& text, int data, int image)
        : Text(text), Data(data), Image(image), FParent(parent)
    {
    }

    const QString Text;
    const int Data; // a server's index, a channel setting's index
    int Image = 0;
    bool Unread = false;

    TTreeNode* Parent() const { return FParent; }
    int ChildCount() const { return static_cast<int>(FChildren.size()); }
    TTreeNode* Child(int i) const { return FChildren[static_cast<std::size_t>(i)].get(); }
    // Ordered by data number, equal numbers by text (ordinal, case-sensitive).
    bool SortsBefore(const TTreeNode& other) const;

private:
    friend class TChannelTreeModel;
    int RowOf(const TTreeNode* child) const;

    TTreeNode* FParent;
    std::vector<std::unique_ptr<TTreeNode>> FChildren;
};

// Nodes are kept in order as they are added. Removals tell the selection row by row, so the current node
// moves to a neighbour as a tree view's would.
class TChannelTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    TChannelTreeModel(const TTreeIcons& icons, QObject* parent);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    int TopLevelCount() const { return FRoot.ChildCount(); }
    TTreeNode* TopLevel(int i) const { return i >= 0 && i < TopLevelCount() ? FRoot.Child(i) : nullptr; }
    // A null parent adds a top-level node.
    TTreeNode* Add(TTreeNode* parent, const QString& text, int data, int image);
    void Remove(TTreeNode* node);
    void Clear();
    void SetImage(TTreeNode* node, int image);
    void SetUnread(TTreeNode* node, bool unread);

    QModelIndex IndexOf(const TTreeNode* node) const;
    static TTreeNode* NodeAt(const QModelIndex& index);
    // The current node is the selected one; a view shares this selection.
    QItemSelectionModel* Selection() { return &FSelection; }
    TTreeNode* Current() const { return NodeAt(FSelection.currentIndex()); }
    // Null clears the selection.
    void SetCurrent(const TTreeNode* node);

private:
    TTreeNode* Owner(TTreeNode* parent) { return parent != nullptr ? parent : &FRoot; }

    TTreeIcons FIcons;
    TTreeNode FRoot{nullptr, QString(), 0, 0};
    QItemSelectionModel FSelection{this};
};

} // namespace ombrel
