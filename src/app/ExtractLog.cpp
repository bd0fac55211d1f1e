// What the window says during and after an extraction: a log line for each node that was not written,
// told as it is passed over, and the closing message with the total written.
#include "app/ExtractLog.h"

#include <cstring>

#include "platform/GbkText.h"
#include "platform/VisibleText.h"

namespace dravik {

namespace {
QString T(const char* utf8) { return QString::fromUtf8(utf8); }
QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString Reason(const TPassedOver& node) {
  switch (node.Reason) {
    case TPassOverReason::UnsafeName:
      return T("名称会指向目录之外");
    case TPassOverReason::ImageFile:
      return T("同名文件是正在读取的镜像");
    case TPassOverReason::CreateFailed:
      return T("无法创建: ") + SystemReason(node.Error);
    case TPassOverReason::WriteFailed:
      return T("未能写完, 已删除写入的部分: ") + SystemReason(node.Error);
    case TPassOverReason::FolderLost:
      return T("所在目录无法再打开: ") + SystemReason(node.Error);
    case TPassOverReason::NameTaken:
      return T("此名称已被镜像中另一项占用");
  }
  return {};
}
}  // namespace

QString PassedOverLine(const TPassedOver& node) {
  QString line = T("未解压 ") + QString::fromUtf8(GbkToUtf8(VisibleControls(node.Path))) + ": " + Reason(node);
  if (node.Below > 0) line += T(" (其下 %1 项也未解压)").arg(node.Below);
  return line;
}

QStringList ExtractLogLines(const TExtractReport& report, const QString& folder) {
  QStringList lines;
  if (report.FolderError != 0) lines << T("无法写入目录 ") + folder + ": " + SystemReason(report.FolderError);
  if (report.NoSpace)
    lines << T("磁盘空间不足: 需要 %1 字节, 只有 %2 字节可用, 未写入任何文件")
                 .arg(report.TotalBytes)
                 .arg(report.FreeBytes);
  return lines;
}

QString ExtractDoneText(const TExtractReport& report) {
  return T("文件解压完毕!\n共 %1 个文件, %2 字节").arg(report.Files).arg(report.WrittenBytes);
}

}  // namespace dravik
