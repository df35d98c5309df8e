#include "app/ProgramIcon.h"
#include "app/frmMDI.h"
#include "platform/instance/SingleInstance.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Folianta"));
    // Our own icon on every window, also on dialogs without a parent; the desktop entry of the
    // same name groups the windows under it.
    QApplication::setWindowIcon(app::programIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("folianta"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Standard buttons and dialogs speak German like the rest of the program.
    QTranslator qtGerman;
    if (qtGerman.load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtGerman);

    QStringList args = QApplication::arguments().mid(1);
    app::frmMDI frame(args.join(' '));
    instance::SingleInstance instance;
    if (!frame.load(&instance))
        return 0;
    frame.show();
    return QApplication::exec();
}
