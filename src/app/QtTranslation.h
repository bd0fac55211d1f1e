// Qt's own texts in Simplified Chinese: the file and folder dialogs and the standard context
// menus speak the language of the rest of the window.
#pragma once

namespace dravik {

// Installs Qt's Simplified Chinese catalogue into the application, once; false when the catalogue
// is not installed (Qt's texts then stay English).
bool LoadQtChineseTranslation();

}  // namespace dravik
