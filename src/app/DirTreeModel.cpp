// TDirTreeModel: the directory tree of the browser's image as a Qt item model - name, size, last
// write and attributes - sorted by any column, narrowed to the nodes a filter lets through, and
// marked where a map says a node's sectors are damaged. Children are gathered only when asked for.
#include "app/DirTreeModel.h"

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QLocale>
#include <QMimeDatabase>
#include <algorithm>

#include "fat/Listing.h"
#include "platform/DosStamp.h"
#include "platform/GbkText.h"
#include "platform/VisibleText.h"

namespace dravik {

namespace {
QString T(const char* utf8) { return QString::fromUtf8(utf8); }

// Rows of deleted entries are drawn grey and rows with bad sectors dark red; data() checks deleted
// first, so a deleted entry that is also damaged shows grey.
const QColor DamagedColor(0xC0, 0x00, 0x00);
const QColor DeletedColor(0x80, 0x80, 0x80);


// The icon of a file by its name, as the desktop's icon theme shows that type; one lookup per
// extension, since a disk holds many files of few types.
QIcon TypeIcon(const QString& name, const QFileIconProvider& provider) {
  // The cache is static, so every model shares it and it is never cleared. Its key is the
  // lower-cased extension: "A.TXT" and "b.txt" both use "txt", and a name with no dot uses the
  // empty key.
  static QHash<QString, QIcon> byExtension;
  const int dot = name.lastIndexOf('.');
  const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toLower();
  auto found = byExtension.constFind(extension);
  if (found != byExtension.constEnd()) return *found;
  // The node is not a file on the host, so a made-up name such as "x.txt" lets the database match
  // by extension alone, without reading any content.
  const QMimeType type = QMimeDatabase().mimeTypeForFile("x." + extension, QMimeDatabase::MatchExtension);
  QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
  // The generic file icon is used when the theme has neither the specific icon nor the generic
  // one; it is cached like any other.
  if (icon.isNull()) icon = provider.icon(QAbstractFileIconProvider::File);
  byExtension.insert(extension, icon);
  return icon;
}
}  // namespace

TDirTreeModel::TDirTreeModel(QObject* Parent) : QAbstractItemModel(Parent) {}

// ChildrenOf caches each folder's sorted, filtered child list and the row of every child. Anything
// that changes order, filter or the set of children must call this inside a reset or a layout
// change, or the cached rows and indexes go stale.
void TDirTreeModel::Forget() {
  children_.clear();
  rows_.clear();
}

// Damage, filter and the deleted overlay are dropped along with the old tree, so SetDamage,
// SetFilter and SetDeleted must be called again after this. ShortNameOf may be an empty function;
// tooltips then show no 8.3 name for live nodes.
void TDirTreeModel::SetTree(const TDirTreeNode* Root, std::function<std::string(const TDirTreeNode&)> ShortNameOf) {
  beginResetModel();
  root_ = Root;
  shortNameOf_ = std::move(ShortNameOf);
  damage_.clear();
  filtered_ = false;
  shown_.clear();
  showDeleted_ = false;
  deleted_.clear();
  copyOfLive_.clear();
  liveOfCopy_.clear();
  Forget();
  endResetModel();
}

void TDirTreeModel::SetDeleted(const TDeletedTree* Deleted, bool Show) {
  beginResetModel();
  // The overlay needs a live root to hang deleted entries on, so it stays off when no tree is set.
  showDeleted_ = Show && Deleted != nullptr && root_ != nullptr;
  deleted_.clear();
  copyOfLive_.clear();
  liveOfCopy_.clear();
  Forget();
  if (showDeleted_) {
    for (const TDeletedEntry& entry : Deleted->Entries) deleted_[entry.Node] = &entry;
    // The copies of live folders are found again among the live folders by their paths.
    std::unordered_map<std::string, const TDirTreeNode*> liveFolders;
    // Only folders are pushed, so the map holds every live folder, root included, keyed by its
    // backslash path.
    std::vector<const TDirTreeNode*> pending{root_};
    while (!pending.empty()) {
      const TDirTreeNode* folder = pending.back();
      pending.pop_back();
      liveFolders.emplace(NodePath(*folder, '\\'), folder);
      for (const TDirTreeNode* c = folder->FirstChild.get(); c != nullptr; c = c->NextSibling.get())
        if (c->IsFolder()) pending.push_back(c);
    }
    // The deleted tree repeats live folders as copies of its own. Each copy that is not itself a
    // deleted entry is paired with the live folder of the same path. A deleted folder, or a copy
    // with no live match, is not descended, so copies below it stay unpaired.
    pending = {Deleted->Root.get()};
    while (!pending.empty()) {
      const TDirTreeNode* copy = pending.back();
      pending.pop_back();
      if (copy == nullptr || deleted_.count(copy) != 0) continue;
      const auto live = liveFolders.find(NodePath(*copy, '\\'));
      if (live == liveFolders.end()) continue;
      copyOfLive_[live->second] = copy;
      liveOfCopy_[copy] = live->second;
      for (const TDirTreeNode* c = copy->FirstChild.get(); c != nullptr; c = c->NextSibling.get()) pending.push_back(c);
    }
  }
  endResetModel();
}

const TDeletedEntry* TDirTreeModel::DeletedEntryOf(const TDirTreeNode* Node) const {
  const auto found = deleted_.find(Node);
  return found == deleted_.end() ? nullptr : found->second;
}

// A deleted entry's parent is a copy in the deleted tree; this maps it back to the live folder so
// the entry appears under that folder. Under a deleted folder the parent has no pair and is
// returned as it is.
const TDirTreeNode* TDirTreeModel::ParentOf(const TDirTreeNode* Node) const {
  const TDirTreeNode* parent = Node->Parent;
  const auto live = liveOfCopy_.find(parent);
  return live == liveOfCopy_.end() ? parent : live->second;
}

// A live folder lists its live children and then the deleted children of its copy. A deleted
// folder lists only those of its children that are themselves deleted entries. Non-deleted
// children of a copy are skipped, since the live list already holds them.
std::vector<const TDirTreeNode*> TDirTreeModel::AllChildren(const TDirTreeNode* Folder) const {
  std::vector<const TDirTreeNode*> list;
  const bool deletedFolder = deleted_.count(Folder) != 0;
  if (!deletedFolder)
    for (const TDirTreeNode* c = Folder->FirstChild.get(); c != nullptr; c = c->NextSibling.get()) list.push_back(c);
  if (!showDeleted_) return list;
  const auto copy = copyOfLive_.find(Folder);
  const TDirTreeNode* holder = deletedFolder ? Folder : copy == copyOfLive_.end() ? nullptr : copy->second;
  if (holder != nullptr)
    for (const TDirTreeNode* c = holder->FirstChild.get(); c != nullptr; c = c->NextSibling.get())
      if (deleted_.count(c) != 0) list.push_back(c);
  return list;
}

// The old map is replaced, not merged. A filter on damage keeps the shown set it had when
// SetFilter last ran, until SetFilter is called again.
void TDirTreeModel::SetDamage(std::unordered_map<const TDirTreeNode*, uint32_t> BadSectors) {
  // The rows stay where they are; the views paint them again.
  emit layoutAboutToBeChanged();
  damage_ = std::move(BadSectors);
  emit layoutChanged();
}

uint32_t TDirTreeModel::BadSectorsOf(const TDirTreeNode* Node) const {
  const auto found = damage_.find(Node);
  return found == damage_.end() ? 0 : found->second;
}

// Folders are always descended, whether or not they match. The result lists matches in walk order:
// depth-first, with the last sibling first because of pop_back.
std::vector<const TDirTreeNode*> TDirTreeModel::SetFilter(const QString& Text, bool OnlyDamaged) {
  std::vector<const TDirTreeNode*> matched;
  beginResetModel();
  Forget();
  shown_.clear();
  // With empty text and no damage filter, shown_ stays empty and Shown lets every node through.
  filtered_ = !Text.isEmpty() || OnlyDamaged;
  if (filtered_ && root_ != nullptr) {
    // One walk over the whole tree without recursion: a hostile tree can be thousands of levels deep.
    std::vector<const TDirTreeNode*> pending = AllChildren(root_);
    while (!pending.empty()) {
      const TDirTreeNode* node = pending.back();
      pending.pop_back();
      if (node->IsFolder())
        for (const TDirTreeNode* c : AllChildren(node)) pending.push_back(c);
      const bool nameFits = Text.isEmpty() || DisplayName(*node).contains(Text, Qt::CaseInsensitive);
      const bool damageFits = !OnlyDamaged || damage_.count(node) != 0;
      if (!nameFits || !damageFits) continue;
      matched.push_back(node);
      // Marks the match and its ancestors, stopping below the root. For a match \A\B\X.TXT this
      // inserts X.TXT, then B, then A. The loop also stops at the first ancestor that is already
      // marked, since its chain up is already in place; the body is empty because the condition
      // does the work.
      for (const TDirTreeNode* n = node; n != nullptr && n != root_ && shown_.insert(n).second; n = ParentOf(n)) {
      }
    }
  }
  endResetModel();
  return matched;
}

bool TDirTreeModel::Shown(const TDirTreeNode* Node) const { return !filtered_ || shown_.count(Node) != 0; }

// Ties in the sort column, and the name column itself through the default case, fall back to a
// case-insensitive name comparison. Folders compare only by name on the size column.
bool TDirTreeModel::Less(const TDirTreeNode* A, const TDirTreeNode* B) const {
  // Folders first in every order, as file managers show them.
  if (A->IsFolder() != B->IsFolder()) return A->IsFolder();
  switch (sortColumn_) {
    case ColumnSize:
      if (!A->IsFolder() && A->Size != B->Size) return A->Size < B->Size;
      break;
    case ColumnWritten:
      if (A->WriteStamp != B->WriteStamp) return A->WriteStamp < B->WriteStamp;
      break;
    case ColumnAttributes:
      if (A->Attr != B->Attr) return A->Attr < B->Attr;
      break;
    default: break;
  }
  return DisplayName(*A).compare(DisplayName(*B), Qt::CaseInsensitive) < 0;
}

const std::vector<const TDirTreeNode*>& TDirTreeModel::ChildrenOf(const TDirTreeNode* Folder) const {
  auto found = children_.find(Folder);
  if (found != children_.end()) return found->second;
  std::vector<const TDirTreeNode*> list;
  for (const TDirTreeNode* c : AllChildren(Folder))
    if (Shown(c)) list.push_back(c);
  // A negative sort column keeps AllChildren's order: live children first, then deleted ones.
  // stable_sort keeps that order among equal keys.
  if (sortColumn_ >= 0) {
    std::stable_sort(list.begin(), list.end(), [this](const TDirTreeNode* a, const TDirTreeNode* b) { return Less(a, b); });
    if (sortOrder_ == Qt::DescendingOrder) {
      // Folders stay first; within each kind the order turns round.
      const auto firstFile = std::find_if(list.begin(), list.end(), [](const TDirTreeNode* n) { return !n->IsFolder(); });
      // Reverses each group in place: ascending [F1, F2, a, b] becomes [F2, F1, b, a].
      std::reverse(list.begin(), firstFile);
      std::reverse(firstFile, list.end());
    }
  }
  // rows_ is what IndexOf reads, so it must be filled for every list that is built.
  for (size_t i = 0; i < list.size(); ++i) rows_[list[i]] = static_cast<int>(i);
  return children_.emplace(Folder, std::move(list)).first->second;
}

const TDirTreeNode* TDirTreeModel::NodeAt(const QModelIndex& Index) const {
  return Index.isValid() ? static_cast<const TDirTreeNode*>(Index.internalPointer()) : nullptr;
}

// Builds the parent's child list so that the node's row is known. The root, a node with no parent,
// and a node the filter hides get no index.
QModelIndex TDirTreeModel::IndexOf(const TDirTreeNode* Node, int Column) const {
  if (Node == nullptr || Node == root_ || Node->Parent == nullptr || !Shown(Node)) return {};
  ChildrenOf(ParentOf(Node));
  const auto row = rows_.find(Node);
  if (row == rows_.end()) return {};
  return createIndex(row->second, Column, const_cast<TDirTreeNode*>(Node));
}

QModelIndex TDirTreeModel::index(int Row, int Column, const QModelIndex& Parent) const {
  // An invalid parent stands for the root, whose children are the top-level rows.
  const TDirTreeNode* folder = Parent.isValid() ? NodeAt(Parent) : root_;
  if (folder == nullptr || Row < 0 || Column < 0 || Column >= ColumnCount) return {};
  const auto& list = ChildrenOf(folder);
  if (static_cast<size_t>(Row) >= list.size()) return {};
  return createIndex(Row, Column, const_cast<TDirTreeNode*>(list[static_cast<size_t>(Row)]));
}

QModelIndex TDirTreeModel::parent(const QModelIndex& Child) const {
  const TDirTreeNode* node = NodeAt(Child);
  if (node == nullptr || node->Parent == nullptr) return {};
  const TDirTreeNode* parent = ParentOf(node);
  // Top-level rows have an invalid parent, as Qt expects for children of the invisible root.
  if (parent == root_) return {};
  return IndexOf(parent);
}

int TDirTreeModel::rowCount(const QModelIndex& Parent) const {
  // Only column 0 carries children, as Qt views expect.
  if (Parent.column() > 0) return 0;
  const TDirTreeNode* folder = Parent.isValid() ? NodeAt(Parent) : root_;
  if (folder == nullptr || (!folder->IsFolder() && folder != root_)) return 0;
  return static_cast<int>(ChildrenOf(folder).size());
}

int TDirTreeModel::columnCount(const QModelIndex&) const { return ColumnCount; }

bool TDirTreeModel::hasChildren(const QModelIndex& Parent) const {
  const TDirTreeNode* folder = Parent.isValid() ? NodeAt(Parent) : root_;
  if (folder == nullptr || Parent.column() > 0) return false;
  // Told without gathering the children: expanding a folder is what gathers them.
  if (!filtered_ && !showDeleted_) return folder->FirstChild != nullptr;
  if (!folder->IsFolder() && folder != root_) return false;
  return rowCount(Parent) > 0;
}

// Control characters are made visible before the GBK name is turned into UTF-8, so names that are
// stored oddly still show and sort.
QString TDirTreeModel::DisplayName(const TDirTreeNode& Node) {
  return QString::fromUtf8(GbkToUtf8(VisibleControls(Node.Name)));
}

QString TDirTreeModel::RecoverabilityText(TRecoverability State) {
  switch (State) {
    case TRecoverability::Recoverable: return T("已删除, 可恢复");
    case TRecoverability::Partial: return T("已删除, 部分可恢复");
    case TRecoverability::Overwritten: return T("已删除, 已被覆盖");
  }
  // A state not listed above gives an empty text.
  return {};
}

// Four letters in a fixed order, with a dash for each one clear: a read-only archive file shows
// "R--A".
QString TDirTreeModel::AttributeText(uint16_t Attr) {
  QString text;
  text += (Attr & AttrReadOnly) ? 'R' : '-';
  text += (Attr & AttrHidden) ? 'H' : '-';
  text += (Attr & AttrSystem) ? 'S' : '-';
  text += (Attr & AttrArchive) ? 'A' : '-';
  return text;
}

QString TDirTreeModel::StampText(uint32_t Stamp) {
  const TDateParts p = SplitDosStamp(Stamp);
  // A stamp that does not split into a real date leaves the cell empty rather than showing a false
  // time.
  if (!IsRealDate(p)) return {};
  return QString::asprintf("%04u-%02u-%02u %02u:%02u:%02u", p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second);
}

QVariant TDirTreeModel::data(const QModelIndex& Index, int Role) const {
  const TDirTreeNode* node = NodeAt(Index);
  if (node == nullptr) return {};
  const uint32_t bad = BadSectorsOf(node);
  const TDeletedEntry* deleted = DeletedEntryOf(node);
  switch (Role) {
    case Qt::DisplayRole:
      switch (Index.column()) {
        case ColumnName: return DisplayName(*node);
        // QLocale::c() keeps the digits the same whatever the user's locale.
        case ColumnSize: return node->IsFolder() ? QString() : QLocale::c().toString(node->Size);
        case ColumnWritten: return StampText(node->WriteStamp);
        case ColumnAttributes: return AttributeText(node->Attr);
        default: return {};
      }
    case Qt::TextAlignmentRole:
      return Index.column() == ColumnSize ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case Qt::DecorationRole:
      if (Index.column() != ColumnName) return {};
      return node->IsFolder() ? icons_.icon(QAbstractFileIconProvider::Folder) : TypeIcon(DisplayName(*node), icons_);
    case Qt::ForegroundRole:
      if (deleted != nullptr) return DeletedColor;
      return bad != 0 ? QVariant(DamagedColor) : QVariant();
    case Qt::ToolTipRole: {
      QString tip;
      if (shortNameOf_ || deleted != nullptr) {
        // A deleted entry takes its 8.3 name from the recovery facts; a live node asks the
        // callback from SetTree.
        const std::string shortName = deleted != nullptr ? deleted->ShortName : shortNameOf_(*node);
        if (!shortName.empty()) tip = T("8.3 名称: ") + QString::fromUtf8(GbkToUtf8(VisibleControls(shortName)));
      }
      if (bad != 0) tip += (tip.isEmpty() ? QString() : QString("\n")) + T("坏扇区: %1").arg(bad);
      if (deleted != nullptr) tip += (tip.isEmpty() ? QString() : QString("\n")) + RecoverabilityText(deleted->State);
      return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case Qt::AccessibleTextRole:
      // Columns other than the name are read aloud as they are shown; the name column adds the
      // kind, the size, damage and deletion.
      if (Index.column() != ColumnName) return data(Index, Qt::DisplayRole);
      return DisplayName(*node) + (node->IsFolder() ? T(", 文件夹") : T(", %1 字节").arg(node->Size)) +
             (bad != 0 ? T(", 受损") : QString()) + (deleted != nullptr ? T(", 已删除") : QString());
    default: return {};
  }
}

QVariant TDirTreeModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole) return {};
  switch (Section) {
    case ColumnName: return T("名称");
    case ColumnSize: return T("大小");
    case ColumnWritten: return T("修改时间");
    case ColumnAttributes: return T("属性");
    default: return {};
  }
}

Qt::ItemFlags TDirTreeModel::flags(const QModelIndex& Index) const {
  const TDirTreeNode* node = NodeAt(Index);
  // An invalid index is the empty area below the rows, so dropping there adds to the root.
  if (node == nullptr) return Qt::ItemIsDropEnabled;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
  // Only live folders take drops; deleted folders and files are never drop targets.
  if (node->IsFolder() && DeletedEntryOf(node) == nullptr) f |= Qt::ItemIsDropEnabled;
  return f;
}

void TDirTreeModel::sort(int Column, Qt::SortOrder Order) {
  // The same order again would only repaint, so it returns before any layout signal.
  if (Column == sortColumn_ && Order == sortOrder_) return;
  emit layoutAboutToBeChanged();
  const QModelIndexList before = persistentIndexList();
  std::vector<const TDirTreeNode*> nodes;
  // Node pointers are taken from the persistent indexes before Forget drops the rows they refer
  // to. IndexOf then rebuilds the lists in the new order, so selections and expanded folders
  // follow their nodes.
  for (const QModelIndex& i : before) nodes.push_back(NodeAt(i));
  sortColumn_ = Column;
  sortOrder_ = Order;
  Forget();
  QModelIndexList after;
  for (size_t i = 0; i < nodes.size(); ++i) after << IndexOf(nodes[i], before[static_cast<int>(i)].column());
  changePersistentIndexList(before, after);
  emit layoutChanged();
}

// Drags out of the view are offered as a URI list.
QStringList TDirTreeModel::mimeTypes() const { return {"text/uri-list"}; }

// Drops onto the image only copy; the sources are never moved.
Qt::DropActions TDirTreeModel::supportedDropActions() const { return Qt::CopyAction; }

}  // namespace dravik
