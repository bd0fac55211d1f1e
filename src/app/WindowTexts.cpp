// The texts the main window carries from the start: the initial log and the help text.
#include "app/WindowTexts.h"

namespace dravik {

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

}  // namespace dravik
