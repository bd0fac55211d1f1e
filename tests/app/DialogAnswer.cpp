// Answers the window's message dialogs from inside their modal loops, as a user would: the next
// dialog, or a row of them one after another, each by the caption of the button to press.
#include "app/DialogAnswer.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QTimer>

#include "skin/KvInfoDlg.h"

namespace dravik {

namespace {
TDialogAnswer Inspect(QDialog* form) {
  TDialogAnswer seen;
  seen.caption = form->windowTitle();
  for (QLabel* l : form->findChildren<QLabel*>()) {
    if (!l->pixmap().isNull() || l->text().isEmpty())
      seen.iconWidth = l->width();
    else
      seen.text = l->text();
  }
  if (auto* focus = qobject_cast<TkvButton*>(form->focusWidget())) seen.focused = focus->text();
  return seen;
}

TkvButton* ButtonOf(QDialog* form, const char* caption) {
  for (TkvButton* b : form->findChildren<TkvButton*>())
    if (b->text() == QString::fromUtf8(caption) && !b->isHidden()) return b;
  return nullptr;
}
}  // namespace

void AnswerNextDialog(const char* press, TDialogAnswer* seen, int tries) {
  QTimer::singleShot(tries == 500 ? 0 : 5, [press, seen, tries] {
    QDialog* form = InfoDlg().OpenDialog();
    if (form == nullptr && tries > 0) return AnswerNextDialog(press, seen, tries - 1);
    ASSERT_NE(form, nullptr);
    if (seen != nullptr) *seen = Inspect(form);
    if (press == nullptr) return;
    if (TkvButton* b = ButtonOf(form, press)) b->click();
  });
}

void AnswerDialogs(std::vector<const char*> presses, std::vector<TDialogAnswer>* seen, int tries) {
  if (presses.empty() || tries == 0) return;
  QTimer::singleShot(5, [presses, seen, tries] {
    QDialog* form = InfoDlg().OpenDialog();
    TkvButton* button = form != nullptr && form->isVisible() ? ButtonOf(form, presses.front()) : nullptr;
    if (button == nullptr) return AnswerDialogs(presses, seen, tries - 1);
    if (seen != nullptr) seen->push_back(Inspect(form));
    button->click();
    AnswerDialogs({presses.begin() + 1, presses.end()}, seen);
  });
}

}  // namespace dravik
