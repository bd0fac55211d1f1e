// TDirTreeModel: the directory tree of the browser's image as a Qt item model - name, size, last
// write and attributes - sorted by any column, narrowed to the nodes a filter lets through, and
// marked where a map says a node's sectors are damaged. Children are gathered only when asked for.
#pragma once

#include <QAbstractItemModel>
#include <QFileIconProvider>
#include <QString>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "catalog/DeletedEntries.h"
#include "fat/DirTreeNode.h"

namespace dravik {

class TDirTreeModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  enum TColumn { ColumnName, ColumnSize, ColumnWritten, ColumnAttributes, ColumnCount };

  explicit TDirTreeModel(QObject* Parent = nullptr);

  // Shows the tree below Root (not owned; nullptr: nothing). ShortNameOf gives a node's 8.3 name.
  void SetTree(const TDirTreeNode* Root, std::function<std::string(const TDirTreeNode&)> ShortNameOf = {});
  const TDirTreeNode* Root() const { return root_; }

  // Bad sectors of each damaged file and folder; an empty map clears the marks.
  void SetDamage(std::unordered_map<const TDirTreeNode*, uint32_t> BadSectors);
  uint32_t BadSectorsOf(const TDirTreeNode* Node) const;
  bool HasDamage() const { return !damage_.empty(); }

  // Deleted entries among the live ones, greyed, while Show: Deleted's tree holds them below
  // copies of the live folders they were found in (nullptr: none).
  void SetDeleted(const TDeletedTree* Deleted, bool Show);
  bool ShowsDeleted() const { return showDeleted_; }
  // The facts of a deleted entry shown; nullptr for a live node.
  const TDeletedEntry* DeletedEntryOf(const TDirTreeNode* Node) const;

  // Only the nodes whose name holds Text (case ignored) and the folders above them; with
  // OnlyDamaged, only damaged nodes and the folders above them. Returns the nodes that matched.
  std::vector<const TDirTreeNode*> SetFilter(const QString& Text, bool OnlyDamaged);
  bool Filtered() const { return filtered_; }

  const TDirTreeNode* NodeAt(const QModelIndex& Index) const;
  // The folder a node is shown in: a deleted entry's is the live folder its copy stands for.
  const TDirTreeNode* ParentOf(const TDirTreeNode* Node) const;
  QModelIndex IndexOf(const TDirTreeNode* Node, int Column = 0) const;

  // The name shown for a node: its GBK name decoded, control characters shown as \xHH.
  static QString DisplayName(const TDirTreeNode& Node);
  // "R H S A" letters of the attributes that are set ("----" when none).
  static QString AttributeText(uint16_t Attr);
  // "已删除, 可恢复" and the like: what is left of a deleted entry.
  static QString RecoverabilityText(TRecoverability State);
  // The DOS stamp as "2005-07-12 13:45:02"; empty when it is not a real date.
  static QString StampText(uint32_t Stamp);

  QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& Child) const override;
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  void sort(int Column, Qt::SortOrder Order = Qt::AscendingOrder) override;
  QStringList mimeTypes() const override;
  Qt::DropActions supportedDropActions() const override;

 private:
  // The children of a folder as shown (filtered, sorted), gathered on first use.
  const std::vector<const TDirTreeNode*>& ChildrenOf(const TDirTreeNode* Folder) const;
  // Every child of a folder as the tree holds it: the live ones and, while deleted entries are
  // shown, the deleted ones found in it.
  std::vector<const TDirTreeNode*> AllChildren(const TDirTreeNode* Folder) const;
  bool Shown(const TDirTreeNode* Node) const;
  bool Less(const TDirTreeNode* A, const TDirTreeNode* B) const;
  void Forget();

  const TDirTreeNode* root_ = nullptr;
  std::function<std::string(const TDirTreeNode&)> shortNameOf_;
  std::unordered_map<const TDirTreeNode*, uint32_t> damage_;
  bool filtered_ = false;
  std::unordered_set<const TDirTreeNode*> shown_;  // while filtered: the nodes let through
  int sortColumn_ = -1;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
  mutable std::unordered_map<const TDirTreeNode*, std::vector<const TDirTreeNode*>> children_;
  mutable std::unordered_map<const TDirTreeNode*, int> rows_;
  bool showDeleted_ = false;
  std::unordered_map<const TDirTreeNode*, const TDeletedEntry*> deleted_;
  std::unordered_map<const TDirTreeNode*, const TDirTreeNode*> copyOfLive_;
  std::unordered_map<const TDirTreeNode*, const TDirTreeNode*> liveOfCopy_;
  QFileIconProvider icons_;
};

}  // namespace dravik
