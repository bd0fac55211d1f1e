// TkvInfoDlg: buttons, order, focus and results per flag word; icon and sizes; the caption bar's
// close button; dialogs closed otherwise; deferral of later requests without polling; the viewer
// lending and giving back its memo; and screenshots of each kind for a person to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTimer>

#include "skin/KvInfoDlg.h"

namespace dravik {
namespace {

// Holds what Inspect reads from an open dialog. iconWidth stays -1 when no icon label is found.
struct TShown {
  std::vector<QString> captions;  // visible buttons from left to right
  QString focused;
  int iconWidth = -1;
  QSize size;
  QPoint labelPos;
  QSize labelSize;
};

// Runs act on the dialog once it is open (inside its modal loop). A deferred request opens only
// after the dialog before it has closed, so a later turn of the event loop looks again.
void WhenOpen(TkvInfoDlg& dialog, std::function<void(QDialog*)> act, int tries = 100) {
  QTimer::singleShot(0, [&dialog, act, tries] {
    QDialog* form = dialog.OpenDialog();
    if ((form == nullptr || !form->isVisible()) && tries > 0) return WhenOpen(dialog, act, tries - 1);
    ASSERT_NE(form, nullptr);
    act(form);
  });
}

TShown Inspect(QDialog* form) {
  TShown shown;
  std::vector<TkvButton*> buttons;
  for (TkvButton* b : form->findChildren<TkvButton*>())
    if (!b->isHidden()) buttons.push_back(b);
  // findChildren gives no on-screen order, so the visible buttons are sorted by x to read them
  // left to right.
  std::sort(buttons.begin(), buttons.end(), [](TkvButton* a, TkvButton* b) { return a->x() < b->x(); });
  for (TkvButton* b : buttons) shown.captions.push_back(b->text());
  // focused stays empty when focus is not on a TkvButton, as in the case with no buttons.
  if (auto* f = qobject_cast<TkvButton*>(form->focusWidget())) shown.focused = f->text();
  for (QLabel* l : form->findChildren<QLabel*>()) {
    // A label with a pixmap, or with no text, counts as the icon box, and any other label counts
    // as the message. If several of either kind exist, the last one found wins.
    if (!l->pixmap().isNull() || l->text().isEmpty()) {
      shown.iconWidth = l->width();
    } else {
      shown.labelPos = l->pos();
      shown.labelSize = l->size();
    }
  }
  shown.size = form->size();
  return shown;
}

// Matches the caption exactly after decoding it as UTF-8, and returns null when no button has it.
TkvButton* ButtonNamed(QDialog* form, const char* caption) {
  for (TkvButton* b : form->findChildren<TkvButton*>())
    if (b->text() == QString::fromUtf8(caption)) return b;
  return nullptr;
}

// Saves a PNG of the form under DRAVIK_SCREENSHOTS. Unlike the form test, a failed save is not
// checked.
void Screenshot(QDialog* form, const QString& name) {
  QDir().mkpath(DRAVIK_SCREENSHOTS);
  form->grab().save(QString(DRAVIK_SCREENSHOTS) + "/" + name + ".png");
}

TEST(KvInfoDlg, ButtonSetsOrderFocusAndResults) {
  // Each row gives a flag word, the buttons expected left to right, the one holding focus, the one
  // pressed and MessageBox's result. The same word can yield different results: with 1, 确定 gives
  // 1, while 取消 and the close box give 2. Word 6 shows no buttons and returns 0.
  struct Case {
    uint32_t flags;
    std::vector<const char*> captions;
    const char* focused;
    const char* press;  // nullptr: the caption bar's close button
    int result;
  } cases[] = {
      {1, {"确定", "取消"}, "取消", "确定", 1},
      {1, {"确定", "取消"}, "取消", "取消", 2},
      {1, {"确定", "取消"}, "取消", nullptr, 2},
      {48, {"确定"}, "确定", "确定", 1},
      {0x124, {"是", "否"}, "是", "是", 6},
      {4, {"是", "否"}, "否", nullptr, 7},
      {2, {"终止", "重试", "忽略"}, "忽略", nullptr, 5},
      {3, {"是", "否", "取消"}, "取消", "否", 7},
      {5, {"重试", "取消"}, "取消", "重试", 4},
      {6, {}, "", nullptr, 0},
  };
  for (const Case& c : cases) {
    TkvInfoDlg dialog;
    TShown shown;
    WhenOpen(dialog, [&](QDialog* form) {
      shown = Inspect(form);
      // The file name carries the flags in hex, so 0x124 writes dialog-124.
      Screenshot(form, QString("dialog-%1").arg(c.flags, 0, 16));
      if (c.press != nullptr) {
        ButtonNamed(form, c.press)->click();
      } else {
        // SysButton(0) of the first TkvForm child is the caption bar's close button.
        form->findChildren<TkvForm*>().front()->SysButton(0)->click();
      }
    });
    const int result = dialog.MessageBox(QString::fromUtf8("是否覆盖/tmp/x.img"), QString::fromUtf8("提示"), c.flags);
    EXPECT_EQ(result, c.result) << std::hex << c.flags;
    std::vector<QString> expected;
    for (const char* caption : c.captions) expected.push_back(QString::fromUtf8(caption));
    EXPECT_EQ(shown.captions, expected) << std::hex << c.flags;
    EXPECT_EQ(shown.focused, QString::fromUtf8(c.focused)) << std::hex << c.flags;
    // No request is left pending once MessageBox has returned.
    EXPECT_FALSE(dialog.Busy());
  }
}

TEST(KvInfoDlg, IconBoxAndSizes) {
  TkvInfoDlg dialog;
  TShown shown;
  WhenOpen(dialog, [&](QDialog* form) {
    shown = Inspect(form);
    form->reject();  // closed without a button
  });
  EXPECT_EQ(dialog.MessageBox("One line", "Caption", 0x10), 0) << "not an earlier dialog's result";
  EXPECT_EQ(shown.iconWidth, 70);
  // The height is the label's height plus 100, never below 100. For example, a 15-px label gives
  // 115.
  EXPECT_EQ(shown.size.height(), std::max(shown.labelSize.height() + 100, 100));

  const QString longText(120, QChar('W'));
  WhenOpen(dialog, [&](QDialog* form) {
    shown = Inspect(form);
    Screenshot(form, "dialog-long");
    ButtonNamed(form, "确定")->click();
  });
  EXPECT_EQ(dialog.MessageBox(longText, "Caption", 0x40), 1);
  // A 120-character line makes the dialog as wide as the label plus 90. The label starts at x 70,
  // right after the 70-wide icon box.
  EXPECT_EQ(shown.size.width(), shown.labelSize.width() + 90);
  EXPECT_EQ(shown.labelPos.x(), 70);

  WhenOpen(dialog, [&](QDialog* form) {
    shown = Inspect(form);
    form->reject();
  });
  dialog.MessageBox("No icon", "Caption", 0x80);
  // With 0x80 the icon box keeps zero width.
  EXPECT_EQ(shown.iconWidth, 0);
}

TEST(KvInfoDlg, ASecondRequestWaitsForTheFirstWithTheLatestTexts) {
  TkvInfoDlg dialog;
  std::vector<QString> captions;
  int deferredResult = -1;
  int opened = 0;
  std::function<void(QDialog*)> answer = [&](QDialog* form) {
    ++opened;
    captions.push_back(form->windowTitle());
    if (opened == 1) {
      // Both later requests are made while the first dialog is open, and each returns 0 at once.
      // The last texts given win, so both deferred showings carry "Third".
      deferredResult = dialog.MessageBox("second", "Second", 0);
      dialog.MessageBox("third", "Third", 0);
    }
    // The next WhenOpen is armed before the click closes this dialog, so it is already waiting
    // when the deferred one opens. The third opening ends the chain.
    if (opened < 3) WhenOpen(dialog, answer);
    ButtonNamed(form, "确定")->click();
  };
  WhenOpen(dialog, answer);
  EXPECT_EQ(dialog.MessageBox("first", "First", 0), 1);
  EXPECT_EQ(deferredResult, 0) << "deferred requests return at once";
  // The deferred dialogs open after the first MessageBox has returned, so the loop is turned until
  // three have been seen or 20 turns pass.
  for (int i = 0; i < 20 && opened < 3; ++i) QApplication::processEvents();
  EXPECT_EQ(captions, (std::vector<QString>{"First", "Third", "Third"})) << "carried out with the latest texts";
}

// Counts the queued calls delivered to an object.
struct TQueuedCalls : QObject {
  int count = 0;
  // Counts QEvent::MetaCall deliveries to the watched object and passes every event on.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MetaCall) ++count;
    return false;
  }
};

TEST(KvInfoDlg, AWaitingRequestLeavesTheEventLoopIdleUntilTheDialogCloses) {
  TkvInfoDlg dialog;
  TQueuedCalls calls;
  dialog.installEventFilter(&calls);
  int whileOpen = -1;
  QString secondCaption;
  WhenOpen(dialog, [&](QDialog* form) {
    dialog.MessageBox("second", "Second", 0);
    // Runs a hundred event-loop turns while the second request waits. A count still at 0
    // afterwards shows that waiting posts nothing to the dialog.
    for (int turn = 0; turn < 100; ++turn) QApplication::processEvents();
    whileOpen = calls.count;
    WhenOpen(dialog, [&](QDialog* second) {
      secondCaption = second->windowTitle();
      ButtonNamed(second, "确定")->click();
    });
    ButtonNamed(form, "确定")->click();
  });
  EXPECT_EQ(dialog.MessageBox("first", "First", 0), 1);
  EXPECT_EQ(whileOpen, 0) << "nothing is posted while the first dialog is open";
  for (int turn = 0; turn < 20 && secondCaption.isEmpty(); ++turn) QApplication::processEvents();
  EXPECT_EQ(secondCaption, "Second") << "carried out once the first has closed";
  // Once the first dialog closes, exactly one queued call reaches the dialog, and the second
  // request opens with its own caption.
  EXPECT_EQ(calls.count, 1);
  EXPECT_FALSE(dialog.Busy());
}

TEST(KvInfoDlg, TheViewerLendsTheMemoAndGivesItBackHidden) {
  QWidget window;
  auto* memo = new QPlainTextEdit(QString::fromUtf8("帮助\n第二行"), &window);
  memo->setGeometry(3, 4, 700, 480);
  memo->hide();
  TkvInfoDlg dialog;
  // A null memo gives false at once, and no dialog opens.
  EXPECT_FALSE(dialog.ShowMemo(nullptr, "x"));
  // Runs twice, closing first with 确定 (true) and then with 取消 (false). The memo must be handed
  // back either way.
  for (bool ok : {true, false}) {
    QSize size;
    QPoint memoPos;
    int buttonTop = 0;
    WhenOpen(dialog, [&](QDialog* form) {
      size = form->size();
      memoPos = memo->pos();
      EXPECT_EQ(memo->parentWidget(), form);
      EXPECT_TRUE(memo->isVisible());
      buttonTop = ButtonNamed(form, "确定")->y();
      Screenshot(form, "viewer");
      ButtonNamed(form, ok ? "确定" : "取消")->click();
    });
    EXPECT_EQ(dialog.ShowMemo(memo, QString::fromUtf8("帮助")), ok);
    // The 700x480 memo sits at (15,37) in a 730-wide viewer, so 15+700+15 = 730. The buttons start
    // at 528, which is 11 below the memo's bottom at 37+480 = 517.
    EXPECT_EQ(size, QSize(730, 570));
    EXPECT_EQ(memoPos, QPoint(15, 37));
    EXPECT_EQ(buttonTop, 528);
    EXPECT_EQ(memo->parentWidget(), &window);
    EXPECT_TRUE(memo->isHidden());
    // Afterwards the memo is back in its window, hidden, at its old position (3,4).
    EXPECT_EQ(memo->pos(), QPoint(3, 4));
  }
}

}  // namespace
}  // namespace dravik
