// TkvChoiceDlg: a dialog in the program's own skin that offers a column of choices, one of them
// picked, and a line of text to fill in, with "确定" and "取消".
#include "skin/KvChoiceDlg.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "skin/KvButton.h"
#include "skin/KvDialogForm.h"
#include "skin/KvForm.h"

namespace dravik {

namespace {
constexpr int Width = 330;
constexpr int Left = 20;
constexpr int Top = 34;       // below the caption bar
constexpr int RowHeight = 20;
}  // namespace

// Builds a new form on each call and fills it from the public fields. It runs the form modally,
// copies Chosen and Text back only when accepted, then deletes the form. Because form_ is a
// QPointer, OpenDialog returns null again once the form is deleted.
bool TkvChoiceDlg::Execute() {
  auto* form = new TkvDialogForm(Caption);
  form->setObjectName("kvChoiceDlg");
  form_ = form;
  auto* bar = new TkvForm(form, biSystemMenu);
  bar->OnClickSysBtn = [form](QObject*) { form->reject(); };
  bar->SetSizeable(false);
  bar->Loaded();

  int y = Top;
  auto* prompt = new QLabel(Prompt, form);
  prompt->move(Left, y);
  y += RowHeight + 2;
  auto* group = new QButtonGroup(form);
  for (int i = 0; i < Choices.size(); ++i) {
    auto* choice = new QRadioButton(Choices[i], form);
    choice->setGeometry(Left + 10, y, Width - Left - 30, RowHeight);
    group->addButton(choice, i);
    y += RowHeight;
  }
  // A Chosen outside 0..Choices.size()-1 finds no button, so the dialog opens with nothing
  // checked. If the user then accepts without picking, checkedId gives -1.
  if (QAbstractButton* picked = group->button(Chosen)) {
    picked->setChecked(true);
    picked->setFocus();
  }
  y += 8;
  auto* textPrompt = new QLabel(TextPrompt, form);
  textPrompt->adjustSize();
  textPrompt->move(Left, y + 4);
  auto* line = new QLineEdit(Text, form);
  // The line starts 8 pixels right of the label's measured width and ends at Width - Left. For
  // example, a label 60 wide gives x = 88 and width 330 - 40 - 60 - 8 = 222, ending at 310.
  line->setGeometry(Left + textPrompt->width() + 8, y, Width - 2 * Left - textPrompt->width() - 8, 22);
  y += 28;
  auto* fault = new QLabel(form);
  fault->setGeometry(Left, y, Width - 2 * Left, 32);
  fault->setWordWrap(true);
  fault->setStyleSheet("color: #a00000");
  y += 38;

  form->resize(Width, y + 44);
  auto* cancel = new TkvButton(form);
  cancel->setText(QString::fromUtf8("取消"));
  cancel->setGeometry(Width - 80, y, 60, cancel->height());
  QObject::connect(cancel, &QPushButton::clicked, form, &QDialog::reject);
  auto* ok = new TkvButton(form);
  ok->setText(QString::fromUtf8("确定"));
  ok->setGeometry(Width - 145, y, 60, ok->height());
  ok->setDefault(true);
  // With no CheckText, or an empty answer from it, the dialog accepts. Otherwise the text appears
  // in the fault label and focus returns to the line, so the user can correct it.
  QObject::connect(ok, &QPushButton::clicked, form, [this, form, line, fault] {
    const QString error = CheckText ? CheckText(line->text()) : QString();
    if (error.isEmpty()) return form->accept();
    fault->setText(error);
    line->setFocus();
  });
  CentreOnScreen(form);

  // A rejected dialog leaves Chosen and Text as they were before the call.
  const bool accepted = form->exec() == QDialog::Accepted;
  if (accepted) {
    Chosen = group->checkedId();
    Text = line->text();
  }
  // The group and the line are children of the form and go with it, so their values must be read
  // before this.
  delete form;
  return accepted;
}

}  // namespace dravik
