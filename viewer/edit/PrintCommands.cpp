// "&Drucken...", the button druck, "Seite &Drucken" and "&Senden...": pages print as stored in the
// file, which is why unsaved changes are offered for saving first.
#include "viewer/edit/PrintCommands.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/ImgAdmin.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/prompt/Prompt.h"
#include "viewer/Saving.h"
#include "viewer/ToolPanel.h"
#include "viewer/frmSample.h"

#include <QAction>
#include <QMenu>
#include <QStyle>
#include <QToolButton>

namespace viewer {

// The file and page menus are found by object name.
PrintCommands::PrintCommands(frmSample* window) : QObject(window), w_(window)
{
    QMenu* file = nullptr;
    QMenu* page = nullptr;
    for (QMenu* m : w_->menus()) {
        if (m->objectName() == QLatin1String("mnuFile"))
            file = m;
        else if (m->objectName() == QLatin1String("mnuPage"))
            page = m;
    }
    // Printing and sending after the saving entries.
    QAction* before = w_->action(QStringLiteral("mnuQuelle"));
    auto* printEntry = new QAction(QStringLiteral("&Drucken..."), file);
    printEntry->setObjectName(QStringLiteral("mnuPrint"));
    auto* sendEntry = new QAction(QStringLiteral("&Senden..."), file);
    sendEntry->setObjectName(QStringLiteral("mnuSend"));
    // Both entries and the separator go in before mnuQuelle, so the order is print, send,
    // separator, mnuQuelle.
    file->insertAction(before, printEntry);
    file->insertAction(before, sendEntry);
    file->insertSeparator(before);
    // The print entry and the druck button start disabled, while send and "Seite &Drucken" are
    // usable at once.
    printEntry->setEnabled(false);
    connect(printEntry, &QAction::triggered, this, [this] { print(); });
    connect(sendEntry, &QAction::triggered, this, [this] { send(); });
    QAction* pageEntry = page->addAction(QStringLiteral("Seite &Drucken"));
    pageEntry->setObjectName(QStringLiteral("mnuPrintPage"));
    connect(pageEntry, &QAction::triggered, this, [this] { printPage(); });

    auto* druck = new QToolButton(&w_->panel());
    druck->setObjectName(QStringLiteral("druck"));
    druck->setText(QStringLiteral("Drucken"));
    druck->setToolTip(QStringLiteral("Bild drucken"));
    druck->setIcon(w_->style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    druck->setAutoRaise(true);
    druck->setEnabled(false);
    w_->panel().addControl(0, druck);
    connect(druck, &QToolButton::clicked, this, [this] { print(); });
}

void PrintCommands::print()
{
    imaging::ImgEdit* viewer = w_->viewer();
    imaging::ImgAdmin* admin = w_->admin();
    try {
        // Only Yes saves. After No, the dialog still opens and prints the file as stored, without
        // the changes on view.
        if (viewer->dirty()
            && prompt::current().message(w_,
                                         QStringLiteral("Die Datei muß erst gespeichert werden, bevor Änderungen "
                                                        "gedruckt werden können. Jetzt speichern ?"),
                                         prompt::Buttons::YesNo, prompt::Icon::Question)
                   == prompt::Answer::Yes)
            w_->saving().save();
        admin->setAdminDialogFlags(0);
        admin->setAdminFile(viewer->fileName());
        // An ImageError from saving, from setting the file or from the dialog ends in the catch; a
        // cancel shows nothing.
        admin->printDialog(w_, viewer->shownPage());
    } catch (const imaging::ImageError& e) {
        if (e.number() != imaging::kCancelNumber)
            prompt::current().message(w_, imaging::failureMessage(e.description(), admin->adminStatus()),
                                      prompt::Buttons::Ok, prompt::Icon::Critical);
        return;
    }
    // A status other than 0 after the dialog ends the command without a message.
    if (admin->adminStatus() != 0)
        return;
    try {
        // The range, format and flag are those chosen in the print dialog, read back from the
        // administration control.
        viewer->printPages(admin->printFrom(), admin->printTo(), admin->printFormat(), admin->printFlag());
    } catch (const imaging::ImageError& e) {
        // An error while the viewer's status is 0 is not told.
        if (viewer->imageStatus() != 0)
            prompt::current().message(w_, imaging::failureMessage(e.description(), viewer->imageStatus()),
                                      prompt::Buttons::Ok, prompt::Icon::Critical);
    }
}

// Only the shown page is printed, with no save question, so unsaved changes on view are not
// printed.
void PrintCommands::printPage()
{
    imaging::ImgEdit* viewer = w_->viewer();
    try {
        viewer->printPages(viewer->shownPage(), viewer->shownPage());
    } catch (const imaging::ImageError& e) {
        // The "Pos.7 " prefix tells which command failed, as positionError does for the page
        // commands.
        if (viewer->imageStatus() != 0)
            prompt::current().message(
                w_, QStringLiteral("Pos.7 ") + imaging::failureMessage(e.description(), viewer->imageStatus()),
                prompt::Buttons::Ok, prompt::Icon::Critical);
    }
}

// Sending only tells the user that the function is not yet available.
void PrintCommands::send()
{
    prompt::current().message(w_, QStringLiteral("Funktion noch nicht verfügbar"), prompt::Buttons::Ok,
                              prompt::Icon::None);
}

} // namespace viewer
