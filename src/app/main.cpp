// dravik: the window program. `dravik [IMAGE | A:]` opens IMAGE (or reads drive A) at start;
// `dravik --version` prints the version and needs no display.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "app/QtTranslation.h"
#include "app/Unit1.h"
#include "platform/ProgramArguments.h"
#include "skin/KvInfoDlg.h"

int main(int argc, char** argv) {
  // Answered before the application object exists, which would need a display.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("dravik %s (Qt %s)\n", DRAVIK_VERSION, qVersion());
    return 0;
  }
  dravik::FailOversizedWrites();
  QApplication app(argc, argv);
  dravik::LoadQtChineseTranslation();
  dravik::InfoDlg();  // the message dialog object exists before the window
  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  dravik::TForm1 form(arguments);
  form.show();
  // For measuring start-up: leave as soon as the first paint has been processed.
  if (qEnvironmentVariableIsSet("DRAVIK_QUIT_AFTER_PAINT")) {
    form.repaint();
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
  }
  return app.exec();
}
