/*
 * Checks the zoom and layout commands of a document window: stepwise zoom and its limits, and fit
 * modes and fixed percentages under resizing and page turns. It also covers reading typed
 * magnifications, the single, double, thumbnail and full-screen layouts, zoom to a marked
 * rectangle and the page-properties dialog. Menu entries are reached by object name through
 * w->action, and their checked state is compared with the panel's fit buttons Voll, Hoch and
 * Breit, which the tests expect to change together.
 */
#include "platform/imaging/ImgThumbnail.h"
#include "tests/viewer/WindowFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QTabWidget>
#include <QMdiSubWindow>
#include <QTimer>
#include <functional>

namespace {
bool checked(viewer::frmSample* w, const char* name)
{
    return w->action(name)->isChecked();
}
} // namespace

TEST_F(Window, StepwiseZoomStopsAtItsLimits)
{
    open(2);
    struct Case {
        double from;
        bool zoomIn;
        double expected;
        const char* message;   // nullptr: no message
    } cases[] = {
        {5100, true, 5100, "Höchste Vergrößerung"},
        {5000, true, 6500, nullptr},
        {2.5, false, 2.5, "Höchste Verkleinerung"},
        {3, false, 3 / 1.3, nullptr},
    };
    for (const Case& c : cases) {
        prompts.clear();
        w->viewer()->setZoomPercent(c.from);
        // Triggering mnu200 and then setting the zoom again leaves a checked percentage entry that
        // the step must clear.
        w->action("mnu200")->trigger();   // a checked entry, to see it cleared
        w->viewer()->setZoomPercent(c.from);
        c.zoomIn ? w->zoom().zoomIn() : w->zoom().zoomOut();
        // Zooming in multiplies by 1.3 (5000 to 6500) and zooming out divides by it (3 to about
        // 2.31); from 5100 in or from 2.5 out the zoom stays and a message is shown.
        EXPECT_NEAR(w->viewer()->zoomPercent(), c.expected, 0.01) << c.from;
        if (c.message)
            EXPECT_EQ(prompts.messages(), QStringList{c.message});
        else
            EXPECT_TRUE(prompts.messages().isEmpty());
        EXPECT_FALSE(checked(w, "mnu200"));
        EXPECT_FALSE(w->panel().Voll()->isChecked() || w->panel().Hoch()->isChecked() || w->panel().Breit()->isChecked());
    }
}

TEST_F(Window, ResizeReplacesAPercentageWithTheWholePage)
{
    open(2);
    w->action("mnu200")->trigger();
    EXPECT_EQ(w->panel().mag()->text(), "200%");
    EXPECT_TRUE(checked(w, "mnu200"));
    // A resize drops the fixed percentage for the whole-page fit, mnuBestFit.
    frame->subWindowOf(w)->resize(frame->subWindowOf(w)->size() + QSize(40, 30));
    EXPECT_TRUE(checked(w, "mnuBestFit"));
    EXPECT_FALSE(checked(w, "mnu200"));
    EXPECT_NE(w->panel().mag()->text(), "200%");

    w->panel().Hoch()->click();
    double byHeight = w->viewer()->zoomPercent();
    // Fit by height stays checked on a resize and is computed again, so a taller window gives a
    // larger percentage.
    frame->subWindowOf(w)->resize(frame->subWindowOf(w)->size() + QSize(0, 60));
    EXPECT_TRUE(w->panel().Hoch()->isChecked());
    EXPECT_TRUE(checked(w, "mnuFitHeight"));
    EXPECT_GT(w->viewer()->zoomPercent(), byHeight);
}

TEST_F(Window, TypedMagnificationIsReadAsALeadingNumberAndClamped)
{
    open(2);
    w->action("mnuFitWidth")->trigger();
    struct Case {
        const char* text;
        const char* shown;
    } cases[] = {{"150", "150%"}, {"75%", "75%"}, {"abc", "2%"}, {"99999999", "6554%"}, {"100000", "6554%"}};
    for (const Case& c : cases) {
        w->panel().mag()->setText(c.text);
        w->zoom().typedMagnification();
        EXPECT_EQ(w->panel().mag()->text(), c.shown) << c.text;
    }
    EXPECT_TRUE(checked(w, "mnuFitWidth"));
    EXPECT_TRUE(w->panel().Breit()->isChecked());
}

TEST_F(Window, LayoutsViewsAndFullScreen)
{
    open(3);
    w->panel().Doppel()->click();
    // The double-page layout picks fit to width, and going back to single pages picks fit to
    // height.
    EXPECT_TRUE(w->panel().Breit()->isChecked());
    EXPECT_TRUE(checked(w, "mnuFitWidth"));
    w->panel().einzel()->click();
    EXPECT_FALSE(w->panel().seite()->isHidden());
    EXPECT_TRUE(w->panel().Hoch()->isChecked());

    w->action("mnuPageThumbnail")->trigger();
    EXPECT_TRUE(w->panel().kombination()->isChecked());
    EXPECT_FALSE(w->strip()->isHidden());
    // In the combined view the strip takes one seventh of the window width, and the viewer starts
    // right after it.
    EXPECT_EQ(w->strip()->width(), w->width() / 7);
    EXPECT_EQ(w->viewer()->x(), w->width() / 7);
    w->panel().album()->click();
    EXPECT_TRUE(checked(w, "mnuThumbnail"));
    EXPECT_TRUE(w->viewer()->isHidden());
    w->action("mnuOnePage")->trigger();
    EXPECT_TRUE(w->strip()->isHidden());
    // The three view entries act as one group, so exactly one is checked.
    int checkedViews = 0;
    for (const char* name : {"mnuOnePage", "mnuThumbnail", "mnuPageThumbnail"})
        checkedViews += checked(w, name);
    EXPECT_EQ(checkedViews, 1);

    // "ganzer Bildschirm": the frame takes the whole screen, the book window fills the frame.
    w->action("mnuFullScreen")->trigger();
    EXPECT_TRUE(frame->isFullScreen());
    EXPECT_TRUE(frame->subWindowOf(w)->isMaximized());
    EXPECT_TRUE(checked(w, "mnuFullScreen"));
    w->action("mnuFullScreen")->trigger();
    EXPECT_FALSE(frame->isFullScreen());
    EXPECT_TRUE(frame->subWindowOf(w)->isMaximized());
    EXPECT_FALSE(checked(w, "mnuFullScreen"));

    w->action("mnuToolbar")->trigger();
    // mnuToolbar only reports that the function is not available.
    EXPECT_EQ(prompts.messages().last(), "Funktion noch nicht verfügbar");
}

TEST_F(Window, BestFitFromTheMenuClearsTheOtherFitOptions)
{
    open(2);
    for (const char* other : {"mnuFitHeight", "mnuFitWidth"}) {
        w->action(other)->trigger();
        w->action("mnuBestFit")->trigger();
        EXPECT_TRUE(w->panel().Voll()->isChecked()) << other;
        EXPECT_FALSE(w->panel().Hoch()->isChecked()) << other;
        EXPECT_FALSE(w->panel().Breit()->isChecked()) << other;
        EXPECT_TRUE(checked(w, "mnuBestFit")) << other;
        // The next resize keeps the whole page.
        double whole = w->viewer()->zoomPercent();
        // Growing by one pixel and shrinking back returns to the same size, so the whole-page zoom
        // must come back unchanged.
        frame->subWindowOf(w)->resize(frame->subWindowOf(w)->size() + QSize(0, 1));
        frame->subWindowOf(w)->resize(frame->subWindowOf(w)->size() - QSize(0, 1));
        EXPECT_TRUE(checked(w, "mnuBestFit")) << other;
        EXPECT_NEAR(w->viewer()->zoomPercent(), whole, 0.01) << other;
    }
}

TEST_F(Window, APageChangeUnderAFitModeFitsTheNewPage)
{
    // A portrait page followed by a landscape spread.
    path = dir.file("spreads.tif");
    // Width and height in pixels: a portrait page, a wide spread and a portrait page again.
    testing_support::writePages(path, {{48, 64}, {128, 48}, {48, 64}});
    frame = std::make_unique<app::frmMDI>(path);
    frame->load(nullptr);
    frame->resize(1000, 800);
    frame->show();
    w = frame->documentWindow(1);
    w->panel().Doppel()->click();
    ASSERT_TRUE(w->panel().Breit()->isChecked());
    auto fitsWidth = [this] {
        QApplication::processEvents();   // scroll bars come and go after the layout
        imaging::ImgEdit* v = w->viewer();
        // One pixel of slack allows for rounding of the scaled width.
        return v->imageWidth() * v->zoomPercent() / 100.0 <= v->viewport()->width() + 1;
    };
    const std::function<void()> turns[] = {[this] { w->navigation().nextPage(); }, [this] { w->navigation().lastPage(); },
                                           [this] { w->navigation().firstPage(); }};
    for (const auto& turn : turns) {
        turn();
        EXPECT_TRUE(fitsWidth()) << page();
        // After each turn the magnification field shows the rounded zoom.
        EXPECT_EQ(w->panel().mag()->text(), QString::number(std::lround(w->viewer()->zoomPercent())) + "%");
    }
    w->GehZuSeite("2");
    EXPECT_TRUE(fitsWidth());
    w->navigation().thumbnailClicked(2);
    EXPECT_TRUE(fitsWidth());

    // A percentage is kept across pages.
    w->action("mnu400")->trigger();
    w->navigation().nextPage();
    EXPECT_DOUBLE_EQ(w->viewer()->zoomPercent(), 400);
}

TEST_F(Window, ZoomToSelectionNeedsAMarkedRectangle)
{
    open(2);
    w->action("mnu100")->trigger();
    // Without a marked rectangle the zoom stays at 100, but mnu100 is still unchecked.
    w->zoom().zoomToSelection();
    EXPECT_DOUBLE_EQ(w->viewer()->zoomPercent(), 100);
    EXPECT_FALSE(checked(w, "mnu100"));
    // An empty rectangle does not count as a selection.
    emit w->viewer()->rectDrawn(0, 0, 0, 0);
    EXPECT_FALSE(w->state().marked.selected);
    w->viewer()->setMarkedRect(QRect(4, 4, 8, 8));
    emit w->viewer()->rectDrawn(4, 4, 8, 8);
    EXPECT_TRUE(w->state().marked.selected);
    w->zoom().zoomToSelection();
    // Filling the view with an 8 by 8 pixel rectangle needs well over 1000 percent.
    EXPECT_GT(w->viewer()->zoomPercent(), 1000);
    // Switching to hand mode drops the selection.
    w->marking().handMode();
    EXPECT_FALSE(w->state().marked.selected);
}

TEST_F(Window, PageInfoShowsThePagesProperties)
{
    open(2);
    QString seen;
    int editable = -1;
    // The dialog is modal, so its checks run from a zero-delay timer inside its event loop; the
    // timer visits every tab, counts the enabled radio buttons and combo boxes, and then closes
    // the dialog.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        seen = modal->windowTitle();
        // Nothing chosen there is applied to the page: nothing can be chosen.
        editable = 0;
        auto* tabs = modal->findChild<QTabWidget*>("tabs");
        for (int i = 0; i < tabs->count(); ++i)
            tabs->setCurrentIndex(i);
        for (QRadioButton* b : modal->findChildren<QRadioButton*>())
            editable += b->isEnabled();
        for (QComboBox* b : modal->findChildren<QComboBox*>())
            editable += b->isEnabled();
        modal->close();
    });
    w->action("mnuInfo")->trigger();
    EXPECT_EQ(seen, "Seiteneigenschaften");
    EXPECT_EQ(editable, 0);
    EXPECT_TRUE(prompts.messages().isEmpty());

    app::frmMDI empty("");
    prompts.cancelFile();
    empty.open();
    // With the file dialog cancelled, the empty frame has no book bound, and pageInfo opens no
    // dialog.
    viewer::pageInfo(empty.documentWindow(1), *empty.documentWindow(1)->viewer());   // nothing bound: nothing happens
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
