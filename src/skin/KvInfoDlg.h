// TkvInfoDlg: the program's message dialogs in its own skin - a notice, a message with buttons
// and an icon chosen by message-box flags, and a viewer that borrows a text control - one at a
// time, later requests carried out after the open dialog has closed.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <deque>

#include "skin/KvButton.h"
#include "skin/KvForm.h"

namespace dravik {

// Flags of MessageBox, in the platform's message-box numbering.
constexpr uint32_t MbOk = 0x00;
constexpr uint32_t MbOkCancel = 0x01;
constexpr uint32_t MbYesNo = 0x04;
constexpr uint32_t MbIconStop = 0x10;
constexpr uint32_t MbIconQuestion = 0x20;
constexpr uint32_t MbIconExclamation = 0x30;
constexpr uint32_t MbDefButton2 = 0x100;  // the second button of the set (是 of 否/是) takes Enter

// Results of the message dialog's buttons, in the platform's numbering.
constexpr int IdOk = 1;
constexpr int IdCancel = 2;
constexpr int IdAbort = 3;
constexpr int IdRetry = 4;
constexpr int IdIgnore = 5;
constexpr int IdYes = 6;
constexpr int IdNo = 7;

class TkvInfoDlg : public QObject {
  Q_OBJECT

 public:
  TkvInfoDlg();
  ~TkvInfoDlg() override;

  // A notice with one "确定" button, captioned with the application's name.
  void ShowInfo(const QString& Text);
  // Flags: bits 0-3 the button set, 4-7 the icon, 8-9 the default slot. Returns the result of the
  // button that closed the dialog, 0 when it was closed otherwise or the request was deferred.
  int MessageBox(const QString& Text, const QString& Caption, uint32_t Flags);
  // Lends Memo to a viewer with "确定" and "取消"; true when closed with "确定". The memo goes
  // back to its parent, hidden, before this returns.
  bool ShowMemo(QWidget* Memo, const QString& Caption);

  bool Busy() const { return busy_; }
  // The dialog being shown, for hosts and tests; null while none is open.
  QDialog* OpenDialog() const { return form_; }
  std::array<QString, 4> CustomCaptions;

 private:
  int RunMessage();
  bool RunViewer();
  // After a dialog has closed: the oldest waiting request, once the event loop is back.
  void ScheduleWaiting();
  void RunWaiting();
  void Layout();
  void Click(QObject* Sender);

  bool busy_ = false;
  int dialogKind_ = 0;  // 0 message, 3 viewer
  int buttonResult_ = 0;
  uint32_t flags_ = 0;
  QString caption_;
  QString text_;
  QPointer<QWidget> memo_;
  // Kinds of the requests that came while a dialog was open, oldest first.
  std::deque<int> waiting_;
  // The controls of the dialog being shown; they belong to it.
  QPointer<QDialog> form_;
  QPointer<TkvForm> bar_;
  QPointer<QLabel> iconBox_;
  QPointer<QLabel> label_;
  std::array<QPointer<TkvButton>, 4> slots_;
};

// The one message dialog object of the program.
TkvInfoDlg& InfoDlg();

}  // namespace dravik
