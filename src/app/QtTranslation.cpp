// Qt's own texts in Simplified Chinese: the file and folder dialogs and the standard context
// menus speak the language of the rest of the window.
#include "app/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace dravik {

bool LoadQtChineseTranslation() {
  // The window is Chinese whatever the user's locale, so the catalogue is chosen by name.
  static const bool loaded = [] {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load("qtbase_zh_CN", QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator))
      return true;
    delete translator;
    return false;
  }();
  return loaded;
}

}  // namespace dravik
