// TkvChoiceDlg: a dialog in the program's own skin that offers a column of choices, one of them
// picked, and a line of text to fill in, with "确定" and "取消".
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

namespace dravik {

class TkvChoiceDlg {
 public:
  QString Caption;
  QString Prompt;      // above the choices
  QStringList Choices;
  int Chosen = 0;      // the choice picked when the dialog opens, and when it closed
  QString TextPrompt;  // beside the line of text
  QString Text;        // the line's text when the dialog opens, and when it closed
  // Asked when "确定" is pressed: a text given back is shown in the dialog, which stays open.
  std::function<QString(const QString& Text)> CheckText;

  // Shows the dialog until it is closed; true when closed with "确定".
  bool Execute();
  // The dialog being shown, for hosts and tests; null while none is open.
  QDialog* OpenDialog() const { return form_; }

 private:
  QPointer<QDialog> form_;
};

}  // namespace dravik
