// Taking a request that a second start of the program left in the mailbox: the running instance
// looks whenever one of its document windows repaints.
#include "app/Request.h"
#include "app/Settings.h"
#include "app/frmMDI.h"
#include "viewer/frmSample.h"

#include <QFileInfo>
#include <QTimer>

namespace app {

void frmMDI::lookForHandover(viewer::frmSample& window)
{
    if (handingOver_)
        return;
    QFileInfo mailbox(settingsFilePath());
    const MailboxStamp stamp{mailbox.exists() ? mailbox.lastModified().toMSecsSinceEpoch() : -1,
                             mailbox.exists() ? mailbox.size() : -1};
    if (stamp == mailboxSeen_)
        return;
    mailboxSeen_ = stamp;
    QString value = readSetting(kMailboxSection, kMailboxKey);
    if (value.isEmpty() || value == kMailboxTaken)
        return;
    // Marked as taken at once, so that only one window opens it.
    writeSetting(kMailboxSection, kMailboxKey, kMailboxTaken);
    if (value.startsWith('"'))
        value = value.mid(1, value.size() - 2);
    Request r = splitRequest(value);
    // A window on its way out may still carry the tag of a book that has left the table.
    const int index = window.bookIndex();
    const bool ownBook = index >= 1 && index <= bookCount() && documentWindow(index) == &window;
    if (ownBook && book(index).path.compare(r.path, Qt::CaseInsensitive) == 0)
        return;
    // Opening adds a window; that must not happen inside this window's paint.
    handingOver_ = true;
    QTimer::singleShot(0, this, [this, value] {
        startbefehl_ = value;
        open();
        handingOver_ = false;
    });
}

} // namespace app
