// Closing a document window ("&Quit", the window's close box, the tab strip, the program's end).
#include "app/Settings.h"
#include "app/frmMDI.h"
#include "platform/prompt/Prompt.h"
#include "viewer/frmSample.h"

#include <QCloseEvent>
#include <QFile>

namespace viewer {

void frmSample::closeEvent(QCloseEvent* event)
{
    if (closing_) {
        event->accept();
        return;
    }
    if (!saveQuestion()) {
        event->ignore();
        return;
    }
    const QString& commandLine = frame_->commandLine();
    if (commandLine.startsWith(QStringLiteral("NEU:"), Qt::CaseInsensitive)) {
        QString file = commandLine.mid(4);
        if (prompt::current().message(this, QStringLiteral("Datei ") + file + QStringLiteral(" löschen ?"),
                                      prompt::Buttons::YesNo, prompt::Icon::Question,
                                      QStringLiteral("Scan-Programm beenden")) == prompt::Answer::Yes)
            QFile::remove(file);
    }
    app::writeSetting(app::kMailboxSection, app::kMailboxKey, QString());
    if (!tag_.isEmpty())
        frame_->removeBook(this);
    closing_ = true;
    event->accept();
}

} // namespace viewer
