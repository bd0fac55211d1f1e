// TkvInfoDlg: the program's message dialogs in its own skin - a notice, a message with buttons
// and an icon chosen by message-box flags, and a viewer that borrows a text control - one at a
// time, later requests carried out after the open dialog has closed.
#include "skin/KvInfoDlg.h"

#include <QApplication>
#include <QDialog>

#include "skin/KvDialogForm.h"

namespace dravik {

namespace {
constexpr int DefaultWidth = 500;
constexpr int DefaultHeight = 250;
constexpr int IconBoxWidth = 70;
constexpr int DialogMessage = 0;
constexpr int DialogViewer = 3;

struct TSlot {
  const char* caption;
  int result;
};
// Button sets 0 to 5, slots 0 (rightmost) to 3; a null caption is a hidden slot.
const TSlot ButtonSets[6][4] = {
    {{"确定", IdOk}, {nullptr, 0}, {nullptr, 0}, {nullptr, 0}},
    {{"取消", IdCancel}, {"确定", IdOk}, {nullptr, 0}, {nullptr, 0}},
    {{"忽略", IdIgnore}, {"重试", IdRetry}, {"终止", IdAbort}, {nullptr, 0}},
    {{"取消", IdCancel}, {"否", IdNo}, {"是", IdYes}, {nullptr, 0}},
    {{"否", IdNo}, {"是", IdYes}, {nullptr, 0}, {nullptr, 0}},
    {{"取消", IdCancel}, {"重试", IdRetry}, {nullptr, 0}, {nullptr, 0}},
};
const char* const Icons[5] = {nullptr, "iconStop", "iconQuestion", "iconExclamation", "iconInformation"};

QPixmap IconPixmap(int icon) {
  if (icon < 1 || icon > 4) return {};
  const QImage image(QString(":/skin/") + Icons[icon] + ".bmp");
  QPixmap pixmap = QPixmap::fromImage(image);
  // The colour of the bottom-left pixel is see-through.
  pixmap.setMask(pixmap.createMaskFromColor(image.pixel(0, image.height() - 1)));
  return pixmap;
}
}  // namespace

TkvInfoDlg::TkvInfoDlg() : caption_(QString::fromUtf8("对话框")) {}

TkvInfoDlg::~TkvInfoDlg() { delete form_; }

TkvInfoDlg& InfoDlg() {
  static TkvInfoDlg dialog;
  return dialog;
}

void TkvInfoDlg::ShowInfo(const QString& Text) {
  text_ = Text;
  caption_ = QGuiApplication::applicationDisplayName();
  flags_ = 0;
  RunMessage();
}

int TkvInfoDlg::MessageBox(const QString& Text, const QString& Caption, uint32_t Flags) {
  text_ = Text;
  caption_ = Caption;
  flags_ = Flags;
  return RunMessage();
}

bool TkvInfoDlg::ShowMemo(QWidget* Memo, const QString& Caption) {
  if (Memo == nullptr) return false;
  caption_ = Caption;
  memo_ = Memo;
  return RunViewer();
}

int TkvInfoDlg::RunMessage() {
  if (busy_) {
    // One dialog at a time: carried out, with the texts stored last, once the open one has closed.
    waiting_.push_back(DialogMessage);
    return 0;
  }
  busy_ = true;
  dialogKind_ = DialogMessage;
  buttonResult_ = 0;  // a dialog closed without its buttons answers 0, not an earlier result
  auto* form = new TkvDialogForm(caption_);
  form_ = form;
  form->resize(DefaultWidth, DefaultHeight);
  CentreOnScreen(form);

  bar_ = new TkvForm(form, biSystemMenu);
  bar_->OnClickSysBtn = [this](QObject* sender) { Click(sender); };
  bar_->SetSizeable(false);
  bar_->Loaded();

  const int icon = static_cast<int>((flags_ >> 4) & 0xF);
  iconBox_ = new QLabel(form);
  iconBox_->setAlignment(Qt::AlignCenter);
  iconBox_->setGeometry(5, 30, icon >= 1 && icon <= 7 ? IconBoxWidth : 0, form->height() - 70);
  iconBox_->setPixmap(IconPixmap(icon));

  label_ = new QLabel(text_, form);
  label_->adjustSize();

  const int set = static_cast<int>(flags_ & 0xF);
  const int defaultSlot = static_cast<int>((flags_ >> 8) & 0x3);
  QWidget* focus = nullptr;
  QWidget* previous = nullptr;
  for (int i = 0; i < 4; ++i) {
    const int slot = (4 + defaultSlot - i) % 4;
    auto* button = new TkvButton(form);
    button->resize(60, button->height());
    QString caption;
    int result = 0;
    if (set <= 5) {
      const TSlot& s = ButtonSets[set][slot];
      if (s.caption != nullptr) caption = QString::fromUtf8(s.caption), result = s.result;
    } else {
      caption = CustomCaptions[static_cast<size_t>(slot)].left(8);
      result = slot;
    }
    button->setText(caption);
    button->setProperty("Tag", result);
    button->setVisible(!caption.isEmpty());
    connect(button, &QPushButton::clicked, this, [this, button] { Click(button); });
    slots_[static_cast<size_t>(slot)] = button;
    if (previous != nullptr) QWidget::setTabOrder(previous, button);
    previous = button;
    if (focus == nullptr && !caption.isEmpty()) focus = button;
  }

  int width = std::max(label_->width() + iconBox_->width() + 20, form->minimumWidth());
  const int height = std::max(label_->height() + 100, form->minimumHeight());
  if (!slots_[3]->isHidden() && width < 300) width = 300;
  form->OnResize = [this] { Layout(); };
  form->resize(width, height);
  Layout();
  CentreOnScreen(form);
  if (focus != nullptr) focus->setFocus();

  form->exec();
  delete form;
  busy_ = false;
  ScheduleWaiting();
  return buttonResult_;
}

bool TkvInfoDlg::RunViewer() {
  if (busy_) {
    waiting_.push_back(DialogViewer);
    return false;
  }
  if (memo_.isNull()) {
    ScheduleWaiting();  // the lent memo is gone: on to the next waiting request
    return false;
  }
  busy_ = true;
  dialogKind_ = DialogViewer;
  auto* form = new TkvDialogForm(caption_);
  form_ = form;
  bar_ = new TkvForm(form, biSystemMenu);
  bar_->OnClickSysBtn = [form](QObject*) { form->reject(); };
  bar_->SetSizeable(false);
  bar_->Loaded();

  QWidget* memo = memo_;
  form->setMinimumSize(std::max({250, form->minimumWidth(), memo->width() + 30}),
                       std::max({100, form->minimumHeight(), memo->height() + 90}));
  QWidget* formerParent = memo->parentWidget();
  const QRect formerGeometry = memo->geometry();
  memo->setParent(form);
  memo->show();
  form->OnResize = [this] { Layout(); };
  form->resize(memo->width() + 30, memo->height() + 90);

  auto* cancel = new TkvButton(form);
  cancel->setText(QString::fromUtf8("取消"));
  cancel->move(form->width() - 100, form->height() - 42);
  connect(cancel, &QPushButton::clicked, form, &QDialog::reject);
  auto* ok = new TkvButton(form);
  ok->setText(QString::fromUtf8("确定"));
  ok->move(form->width() - 180, form->height() - 42);
  connect(ok, &QPushButton::clicked, form, &QDialog::accept);
  Layout();
  CentreOnScreen(form);

  const bool accepted = form->exec() == QDialog::Accepted;
  if (!memo_.isNull()) {
    memo->hide();
    memo->setParent(formerParent);
    memo->setGeometry(formerGeometry);
  }
  delete form;
  busy_ = false;
  ScheduleWaiting();
  return accepted;
}

void TkvInfoDlg::ScheduleWaiting() {
  // Posted once per closed dialog, so that the caller of the closed one gets its answer first;
  // nothing is posted while a dialog stays open, which leaves the event loop free to sleep.
  if (!waiting_.empty()) QMetaObject::invokeMethod(this, [this] { RunWaiting(); }, Qt::QueuedConnection);
}

void TkvInfoDlg::RunWaiting() {
  // A dialog opened meanwhile schedules the waiting requests again when it closes.
  if (busy_ || waiting_.empty()) return;
  const int kind = waiting_.front();
  waiting_.pop_front();
  if (kind == DialogViewer)
    RunViewer();
  else
    RunMessage();
}

void TkvInfoDlg::Layout() {
  if (form_.isNull()) return;
  const int w = form_->width(), h = form_->height();
  if (dialogKind_ == DialogViewer) {
    if (!memo_.isNull()) memo_->move((w - memo_->width()) / 2, (h - memo_->height()) / 2 - 8);
    return;
  }
  // The buttons and the icon box keep to the right and bottom edges as the form grows.
  for (int slot = 0; slot < 4; ++slot)
    if (!slots_[static_cast<size_t>(slot)].isNull()) slots_[static_cast<size_t>(slot)]->move(w - 80 - 65 * slot, h - 40);
  if (!iconBox_.isNull()) iconBox_->resize(iconBox_->width(), h - 70);
  if (label_.isNull() || slots_[0].isNull() || iconBox_.isNull()) return;
  const int left = std::max((w - label_->width()) / 2, iconBox_->width());
  const int top = (slots_[0]->y() + iconBox_->y() - label_->height()) / 2;
  label_->move(left, top);
}

void TkvInfoDlg::Click(QObject* Sender) {
  if (form_.isNull()) return;
  // The caption bar's buttons answer like the rightmost button.
  auto* button = qobject_cast<TkvButton*>(Sender);
  if (button != nullptr)
    buttonResult_ = button->property("Tag").toInt();
  else if (!slots_[0].isNull())
    buttonResult_ = slots_[0]->property("Tag").toInt();
  form_->accept();
}

}  // namespace dravik
