// Taking a request that a second start of the program left in the mailbox.
#include "app/Request.h"
#include "app/Settings.h"
#include "app/frmMDI.h"
#include "viewer/frmSample.h"

#include <QFileInfo>
#include <QPaintEvent>
#include <QTimer>

namespace viewer {

void frmSample::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    takeHandover();
}

bool frmSample::eventFilter(QObject* watched, QEvent* event)
{
    // The window's face is mostly its viewer and panel: their repaints are the window's repaints.
    if (event->type() == QEvent::Paint)
        takeHandover();
    return QWidget::eventFilter(watched, event);
}

void frmSample::takeHandover()
{
    if (handingOver_)
        return;
    // Paints come with every scroll: the settings file is read only when it has changed since.
    QFileInfo mailbox(app::settingsFilePath());
    const MailboxStamp stamp{mailbox.exists() ? mailbox.lastModified().toMSecsSinceEpoch() : -1,
                             mailbox.exists() ? mailbox.size() : -1};
    if (stamp == mailboxSeen_)
        return;
    mailboxSeen_ = stamp;
    QString value = app::readSetting(app::kMailboxSection, app::kMailboxKey);
    if (value.isEmpty() || value == app::kMailboxTaken)
        return;
    // Marked as taken at once, so that only one window opens it.
    app::writeSetting(app::kMailboxSection, app::kMailboxKey, app::kMailboxTaken);
    if (value.startsWith('"'))
        value = value.mid(1, value.size() - 2);
    app::Request r = app::splitRequest(value);
    // A window on its way out may still carry the tag of a book that has left the table.
    const int index = bookIndex();
    const bool ownBook = index >= 1 && index <= frame_->bookCount() && frame_->documentWindow(index) == this;
    if (ownBook && frame_->book(index).path.compare(r.path, Qt::CaseInsensitive) == 0)
        return;
    // Opening adds a window; that must not happen inside this window's paint.
    handingOver_ = true;
    QTimer::singleShot(0, frame_, [frame = frame_, value, self = QPointer<frmSample>(this)] {
        frame->startbefehl() = value;
        frame->open();
        if (self)
            self->handingOver_ = false;
    });
}

} // namespace viewer
