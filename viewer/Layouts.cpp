// The three views ("&Eine Seite", "&Kleinbild", "&Seite und Kleinbild"), the single- and
// double-page layouts, full screen, and the re-layout when the window is resized.
#include "app/frmMDI.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/imaging/ImgThumbnail.h"
#include "viewer/frmSample.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QResizeEvent>
#include <QStatusBar>

namespace viewer {

void frmSample::checkView(const char* name)
{
    if (QAction* a = action(QString::fromLatin1(name)))
        a->setChecked(true);
}

void frmSample::layoutViews()
{
    const int w = width();
    const int h = height();
    const int top = panel_->height();
    const int status = Status->sizeHint().height();
    panel_->setGeometry(0, 0, std::max(w, panel_->minimumWidth()), top);
    Status->setGeometry(0, h - status, w, status);
    const int below = std::max(0, h - top - status);
    if (action(QStringLiteral("mnuOnePage"))->isChecked()) {
        thumbs_->hide();
        edit_->setGeometry(0, top, w, below);
        edit_->show();
    } else if (action(QStringLiteral("mnuThumbnail"))->isChecked()) {
        edit_->hide();
        thumbs_->setAlbum(true);
        thumbs_->setGeometry(0, top, w, below);
        thumbs_->show();
    } else {
        const int strip = w / 7;
        thumbs_->setAlbum(false);
        thumbs_->setGeometry(0, top, strip, below);
        edit_->setGeometry(strip, top, w - strip, below);
        thumbs_->show();
        edit_->show();
    }
}

void frmSample::viewOnePage()
{
    checkView("mnuOnePage");
    einzeln->setChecked(true);
    layoutViews();
}

void frmSample::viewThumbnails()
{
    checkView("mnuThumbnail");
    album->setChecked(true);
    layoutViews();
}

void frmSample::viewPageAndThumbnails()
{
    checkView("mnuPageThumbnail");
    kombination->setChecked(true);
    layoutViews();
}

void frmSample::singlePageLayout()
{
    seite->setVisible(true);
    buchseite->setVisible(false);
    action(QStringLiteral("mnuFitHeight"))->trigger();
}

void frmSample::doublePageLayout()
{
    buchseite->setVisible(true);
    seite->setVisible(false);
    action(QStringLiteral("mnuFitWidth"))->trigger();
}

void frmSample::fullScreen()
{
    QAction* entry = action(QStringLiteral("mnuFullScreen"));
    // The entry's own check mark has already flipped: its state before the click decides.
    bool wasChecked = !entry->isChecked();
    // The book window already fills the frame; the whole screen is the frame's to take.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()); sub && !wasChecked)
        sub->showMaximized();
    frame_->setFullScreen(!wasChecked);
    entry->setChecked(!wasChecked);
}

void frmSample::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (isMinimized() || width() < 1 || height() < 1)
        return;
    layoutViews();
    // A resize puts the page back into its fit mode; a percentage gives way to the whole page.
    refit();
}

} // namespace viewer
