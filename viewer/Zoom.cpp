// Magnification: the fit modes, the fixed percentages, stepwise zoom, zoom to the marked
// rectangle, a typed percentage, and the page's properties.
#include "platform/imaging/ImgEdit.h"
#include "platform/prompt/Prompt.h"
#include "viewer/Pagination.h"
#include "viewer/frmSample.h"

#include <QAction>
#include <QMenu>
#include <QRadioButton>

namespace viewer {
namespace {
const char* const kMagnificationEntries[] = {"mnuFitHeight", "mnuFitWidth", "mnuBestFit", "mnuActual", "mnu25",
                                             "mnu50",        "mnu75",       "mnu100",     "mnu200",    "mnu400"};
constexpr float kZoomStep = 1.3f;
constexpr float kZoomInLimit = 6554.0f;
constexpr float kZoomOutLimit = 2.0f;
} // namespace

void frmSample::checkMagnification(const char* name)
{
    for (const char* entry : kMagnificationEntries)
        if (QAction* a = action(QString::fromLatin1(entry)))
            a->setChecked(name && qstrcmp(entry, name) == 0);
}

void frmSample::clearFitOptions()
{
    for (QRadioButton* b : {Voll, Hoch, Breit})
        b->setChecked(false);
}

namespace {
void setOnly(QRadioButton* chosen, std::initializer_list<QRadioButton*> group)
{
    for (QRadioButton* b : group)
        b->setChecked(b == chosen);
}
} // namespace

void frmSample::fitWhole()
{
    // The fit options are one group: a fit to height or width left set would take over at the
    // next resize or page change.
    setOnly(Voll, {Voll, Hoch, Breit});
    edit_->fitTo(0);
    refreshMagnification();
    checkMagnification("mnuBestFit");
}

void frmSample::fitHeight()
{
    setOnly(Hoch, {Voll, Hoch, Breit});
    edit_->fitTo(2);
    refreshMagnification();
    checkMagnification("mnuFitHeight");
}

void frmSample::fitWidth()
{
    setOnly(Breit, {Voll, Hoch, Breit});
    edit_->fitTo(1);
    refreshMagnification();
    checkMagnification("mnuFitWidth");
}

void frmSample::actualSize()
{
    edit_->fitTo(3);
    edit_->repaint();
    refreshMagnification();
    checkMagnification("mnuActual");
    clearFitOptions();
}

void frmSample::zoomFixed(int percent)
{
    edit_->setZoomPercent(percent);
    edit_->repaint();
    refreshMagnification();
    QByteArray name = "mnu" + QByteArray::number(percent);
    checkMagnification(name.constData());
    clearFitOptions();
}

void frmSample::zoomIn()
{
    zoomStep(true);
}

void frmSample::zoomOut()
{
    zoomStep(false);
}

void frmSample::zoomStep(bool in)
{
    float current = float(edit_->zoomPercent());
    float next = in ? current * kZoomStep : current / kZoomStep;
    bool refused = in ? next >= kZoomInLimit : next < kZoomOutLimit;
    if (refused) {
        prompt::current().message(this, in ? QStringLiteral("Höchste Vergrößerung") : QStringLiteral("Höchste Verkleinerung"),
                                  prompt::Buttons::Ok, prompt::Icon::None);
    } else {
        edit_->setZoomPercent(next);
        edit_->repaint();
        refreshMagnification();
    }
    checkMagnification(nullptr);
    clearFitOptions();
}

void frmSample::zoomToSelection()
{
    if (selectionFlag_)
        edit_->zoomToMarked();
    checkMagnification(nullptr);
    clearFitOptions();
}

void frmSample::typedMagnification()
{
    // The viewer brings a value it cannot draw into its range; the field then shows what it drew.
    edit_->setZoomPercent(leadingNumber(mag->text()));
    edit_->repaint();
    refreshMagnification();
}

void frmSample::pageInfo()
{
    if (bookBound())
        edit_->pageInfoDialog(false);
}

} // namespace viewer
