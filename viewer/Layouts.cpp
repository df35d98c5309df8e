// The three views ("&Eine Seite", "&Kleinbild", "&Seite und Kleinbild"), the single- and
// double-page layouts, full screen, and the places of the window's parts after a resize.
#include "viewer/Layouts.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/imaging/ImgThumbnail.h"
#include "viewer/DocumentFrame.h"
#include "viewer/PageField.h"
#include "viewer/Search.h"
#include "viewer/ToolPanel.h"
#include "viewer/frmSample.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QStatusBar>

namespace viewer {

Layouts::Layouts(frmSample& window) : w_(window), panel_(window.panel()) {}

void Layouts::checkView(const char* name)
{
    if (QAction* a = w_.action(QString::fromLatin1(name)))
        a->setChecked(true);
}

bool Layouts::singlePage() const
{
    return !panel_.Doppel()->isChecked();
}

void Layouts::layoutViews()
{
    imaging::ImgEdit* edit = w_.viewer();
    imaging::ImgThumbnail* thumbs = w_.strip();
    QStatusBar* status = w_.statusBar();
    const int h = w_.height();
    const int top = panel_.height();
    const int statusHeight = status->sizeHint().height();
    panel_.setGeometry(0, 0, std::max(w_.width(), panel_.minimumWidth()), top);
    status->setGeometry(0, h - statusHeight, w_.width(), statusHeight);
    const int below = std::max(0, h - top - statusHeight);
    // The search bar, while open, takes the right-hand side; the views share the rest.
    QWidget* searchBar = w_.search().bar();
    const int side = searchBar->isHidden() ? 0 : std::clamp(w_.width() / 3, 160, 340);
    const int w = w_.width() - side;
    if (side > 0) {
        searchBar->setGeometry(w, top, side, below);
        searchBar->raise();
    }
    if (w_.action(QStringLiteral("mnuOnePage"))->isChecked()) {
        thumbs->hide();
        edit->setGeometry(0, top, w, below);
        edit->show();
    } else if (w_.action(QStringLiteral("mnuThumbnail"))->isChecked()) {
        edit->hide();
        thumbs->setAlbum(true);
        thumbs->setGeometry(0, top, w, below);
        thumbs->show();
    } else {
        const int strip = w / 7;
        thumbs->setAlbum(false);
        thumbs->setGeometry(0, top, strip, below);
        edit->setGeometry(strip, top, w - strip, below);
        thumbs->show();
        edit->show();
    }
}

void Layouts::viewOnePage()
{
    checkView("mnuOnePage");
    panel_.einzeln()->setChecked(true);
    layoutViews();
}

void Layouts::viewThumbnails()
{
    checkView("mnuThumbnail");
    panel_.album()->setChecked(true);
    layoutViews();
}

void Layouts::viewPageAndThumbnails()
{
    checkView("mnuPageThumbnail");
    panel_.kombination()->setChecked(true);
    layoutViews();
}

void Layouts::singlePageLayout()
{
    panel_.seite()->setVisible(true);
    panel_.buchseite()->setVisible(false);
    w_.action(QStringLiteral("mnuFitHeight"))->trigger();
}

void Layouts::doublePageLayout()
{
    panel_.buchseite()->setVisible(true);
    panel_.seite()->setVisible(false);
    w_.action(QStringLiteral("mnuFitWidth"))->trigger();
}

void Layouts::fullScreen()
{
    QAction* entry = w_.action(QStringLiteral("mnuFullScreen"));
    // The entry's own check mark has already flipped: its state before the click decides.
    bool wasChecked = !entry->isChecked();
    // The book window already fills the frame; the whole screen is the frame's to take.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w_.parentWidget()); sub && !wasChecked)
        sub->showMaximized();
    w_.frame().setFullScreen(!wasChecked);
    entry->setChecked(!wasChecked);
}

} // namespace viewer
