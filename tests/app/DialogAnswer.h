// Answers the window's message dialogs from inside their modal loops, as a user would: the next
// dialog, or a row of them one after another, each by the caption of the button to press.
#pragma once

#include <QString>
#include <vector>

namespace dravik {

// What the answered dialog showed.
struct TDialogAnswer {
  QString caption;
  QString text;
  int iconWidth = -1;
  QString focused;  // the button that Enter presses
};

// Answers the next message dialog with the button captioned so (nullptr: records it only). Waits
// for the dialog, since a disk transfer runs the event loop before its dialog opens.
void AnswerNextDialog(const char* press, TDialogAnswer* seen = nullptr, int tries = 500);

// Answers the next dialogs in turn, each once a dialog with that button is open (waiting a few
// seconds at most for each); seen (if given) gets what each one showed.
void AnswerDialogs(std::vector<const char*> presses, std::vector<TDialogAnswer>* seen = nullptr, int tries = 600);

}  // namespace dravik
