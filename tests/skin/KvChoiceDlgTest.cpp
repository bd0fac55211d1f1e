// TkvChoiceDlg: the choice offered first, the answers given back on "确定" and kept on "取消" or
// the caption bar's close button, and a text refused by the check keeping the dialog open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include "skin/KvButton.h"
#include "skin/KvChoiceDlg.h"
#include "skin/KvForm.h"

namespace dravik {
namespace {

// Posts act to the next event-loop turn so that it runs inside Execute's modal loop. While
// OpenDialog is still null or hidden, it posts itself again, for up to tries more turns, and then
// fails the test. The dialog is captured by reference, so it must outlive the loop.
void WhenOpen(TkvChoiceDlg& dialog, std::function<void(QDialog*)> act, int tries = 100) {
  QTimer::singleShot(0, [&dialog, act, tries] {
    QDialog* form = dialog.OpenDialog();
    if ((form == nullptr || !form->isVisible()) && tries > 0) return WhenOpen(dialog, act, tries - 1);
    ASSERT_NE(form, nullptr);
    act(form);
  });
}

// Clicks the first TkvButton whose text equals caption decoded as UTF-8, and records a failure
// naming the caption when none matches.
void Press(QDialog* form, const char* caption) {
  for (TkvButton* b : form->findChildren<TkvButton*>())
    if (b->text() == QString::fromUtf8(caption)) return b->click();
  ADD_FAILURE() << caption;
}

// Chosen indexes Choices from zero, so 1 offers "middle" and picking "large" later should make it
// 2.
TkvChoiceDlg Dialog() {
  TkvChoiceDlg dialog;
  dialog.Caption = "Sizes";
  dialog.Choices = {"small", "middle", "large"};
  dialog.Chosen = 1;
  dialog.Text = "given";
  return dialog;
}

TEST(KvChoiceDlgTest, AnswersComeBackOnlyWithOk) {
  struct Case {
    const char* name;
    std::function<void(QDialog*)> close;
    bool accepted;
  } cases[] = {
      {"ok", [](QDialog* f) { Press(f, "确定"); }, true},
      {"cancel", [](QDialog* f) { Press(f, "取消"); }, false},
      {"caption bar", [](QDialog* f) { f->findChild<TkvForm*>()->SysButton(0)->click(); }, false},
  };
  // Each case switches to "large" and types "typed" before closing. Chosen and Text then show
  // whether the answers were copied back (2, "typed") or left as given (1, "given").
  for (const Case& c : cases) {
    TkvChoiceDlg dialog = Dialog();
    QString offered;
    WhenOpen(dialog, [&](QDialog* form) {
      for (QRadioButton* r : form->findChildren<QRadioButton*>()) {
        if (r->isChecked()) offered = r->text();
        if (r->text() == "large") r->click();
      }
      form->findChild<QLineEdit*>()->setText("typed");
      c.close(form);
    });
    EXPECT_EQ(dialog.Execute(), c.accepted) << c.name;
    EXPECT_EQ(offered, "middle") << c.name;
    EXPECT_EQ(dialog.Chosen, c.accepted ? 2 : 1) << c.name;
    EXPECT_EQ(dialog.Text, c.accepted ? "typed" : "given") << c.name;
    EXPECT_EQ(dialog.OpenDialog(), nullptr) << c.name;
  }
}

TEST(KvChoiceDlgTest, ATextTheCheckRefusesKeepsTheDialogOpenWithTheReason) {
  TkvChoiceDlg dialog = Dialog();
  QStringList checked;
  // An empty return lets the text through, and any other string is the reason. Here only "bad" is
  // refused.
  dialog.CheckText = [&checked](const QString& text) {
    checked << text;
    return text == "bad" ? QString("not that one") : QString();
  };
  bool openAfterBad = false;
  QString shown;
  WhenOpen(dialog, [&](QDialog* form) {
    form->findChild<QLineEdit*>()->setText("bad");
    Press(form, "确定");
    // Visibility is read right after the refused click and before the second text is typed, and
    // the reason must appear in a QLabel of the still-open form.
    openAfterBad = form->isVisible();
    for (QLabel* l : form->findChildren<QLabel*>())
      if (l->text() == "not that one") shown = l->text();
    form->findChild<QLineEdit*>()->setText("good");
    Press(form, "确定");
  });
  EXPECT_TRUE(dialog.Execute());
  EXPECT_TRUE(openAfterBad);
  EXPECT_EQ(shown, "not that one");
  // Both texts reach the check in order, and only the accepted one ends up in Text.
  EXPECT_EQ(checked, (QStringList{"bad", "good"}));
  EXPECT_EQ(dialog.Text, "good");
}

}  // namespace
}  // namespace dravik
