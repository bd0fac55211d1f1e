// The main window's own texts: the initial log, the help text, and those of building disks (the
// sizes offered for a new image, its dialog, the drop question and the log lines of changes).
#include "app/WindowTexts.h"

namespace dravik {

// The log's starting text, decoded from UTF-8 so the Chinese survives whatever the build's locale;
// it includes a line of spaces alone as a spacer.
QString InitialLogText() {
  return QString::fromUtf8(
      "Dravik 软盘镜像工具 [Dravik] v2.4\n"
      "\n"
      "项目主页: 见本程序的 README.md\n"
      "问题反馈: 请在项目的问题列表中提出\n"
      "源代码:   随程序一起发布\n"
      "许可:     见项目说明\n"
      "                                        \n"
      "2005.7.12");
}

// The help text, returned whole; its layout relies on leading spaces, so it reads aligned only in
// a fixed-width view such as the help memo.
QString HelpText() {
  return QString::fromUtf8(
      "**************************************************\n"
      "          Dravik 软盘镜像工具 v2.4\n"
      "**************************************************\n"
      "\n"
      "1.前言：\n"
      "    手头有许多老软盘，有的已经读不出来了。为了把盘上的资料保存下来，\n"
      "    写了这个小工具：按磁道和扇区读写软盘，而不是按文件。\n"
      "\n"
      "2. 功能介绍：\n"
      "    本程序是一个软盘硬拷贝、硬解压工具，可以用来：\n"
      "    (1) 备份软盘为镜像文件；\n"
      "    (2) 把压缩的镜像转换为未压缩的镜像：用“读取镜像文件”打开，\n"
      "        再用“保存镜像文件”保存；\n"
      "    (3) 克隆软盘、制作启动盘：程序按磁道和扇区复制，连引导扇区一起复制；\n"
      "    (4) 读取损坏的软盘：读出未损坏的数据并解压，即使 0 磁道损坏、\n"
      "        系统已不认这张盘；\n"
      "    (5) 修复软盘：读入一张好盘的镜像，再写到损坏的盘上。\n"
      "\n"
      "                                    Dravik  2005.7.12");
}

QString AboutText() {
  return QString::fromUtf8("Dravik 软盘镜像工具 v2.4\n按磁道和扇区读写软盘与镜像文件。");
}

// Sizes with a known floppy format get a described name, e.g. 1440 gives "1.44 MB (3.5 英寸 高密度)";
// any other value falls through to the plain count.
QString DiskSizeText(uint16_t SizeKb) {
  switch (SizeKb) {
    case 160: return QString::fromUtf8("160 KB (5.25 英寸 单面 8 扇区)");
    case 180: return QString::fromUtf8("180 KB (5.25 英寸 单面 9 扇区)");
    case 320: return QString::fromUtf8("320 KB (5.25 英寸 双面 8 扇区)");
    case 360: return QString::fromUtf8("360 KB (5.25 英寸 双面 9 扇区)");
    case 720: return QString::fromUtf8("720 KB (3.5 英寸 双密度)");
    case 1200: return QString::fromUtf8("1.2 MB (5.25 英寸 高密度)");
    case 1440: return QString::fromUtf8("1.44 MB (3.5 英寸 高密度)");
    case 1680: return QString::fromUtf8("1.68 MB (3.5 英寸 21 扇区)");
    case 2880: return QString::fromUtf8("2.88 MB (3.5 英寸 超高密度)");
  }
  // An unlisted size, say 100, becomes "100 KB", printed in decimal.
  return QString("%1 KB").arg(SizeKb);
}

QString NewImageCaption() { return QString::fromUtf8("新建镜像"); }

QString NewImageSizePrompt() { return QString::fromUtf8("选择软盘容量:"); }

QString NewImageLabelPrompt() { return QString::fromUtf8("卷标(可不填):"); }

// The reason follows the fixed prefix as given; an empty reason leaves only the prefix.
QString BadLabelText(const QString& Reason) { return QString::fromUtf8("卷标不能使用: ") + Reason; }

QString NewImageDoneLine(uint16_t SizeKb) { return QString::fromUtf8("已新建空白镜像 ") + DiskSizeText(SizeKb); }

QString NewImageFailedLine(const QString& Reason) { return QString::fromUtf8("新建镜像失败: ") + Reason; }

QString DropQuestion() { return QString::fromUtf8("把拖入的文件添加到当前镜像，还是作为镜像文件打开？"); }

QString DropAddButton() { return QString::fromUtf8("添加"); }

QString DropOpenButton() { return QString::fromUtf8("打开"); }

// The damage stays on the first line and the question goes on its own line below it.
QString DamagedImageQuestion(const QString& Damage) {
  return QString::fromUtf8("镜像已损坏: ") + Damage + QString::fromUtf8("\n仍然添加吗？");
}

QString AddedFileLine(const QString& Name, uint64_t Bytes) {
  // One pass over the text: a name holding "%2" stays as it is.
  return QString::fromUtf8("已添加 %1 (%2 字节)").arg(Name, QString::number(Bytes));
}

// The three values are put in by one multi-argument arg call, so a folder name containing "%2" or
// "%3" is not replaced again.
QString AddedFolderLine(const QString& Name, uint32_t Files, uint64_t Bytes) {
  return QString::fromUtf8("已添加目录 %1 (%2 个文件, %3 字节)").arg(Name, QString::number(Files), QString::number(Bytes));
}

// Written when adding fails; the wording tells the user the image was left as it was.
QString AddFailedLine(const QString& Reason) { return QString::fromUtf8("添加失败，镜像未改动: ") + Reason; }

}  // namespace dravik
