// Magnification: the fit modes, the fixed percentages, stepwise zoom, zoom to the marked
// rectangle and a typed percentage.
#include "viewer/Zoom.h"
#include "platform/imaging/ImgEdit.h"
#include "platform/prompt/Prompt.h"
#include "viewer/DocumentState.h"
#include "viewer/PageField.h"
#include "viewer/Pagination.h"
#include "viewer/ToolPanel.h"
#include "viewer/frmSample.h"

#include <QAction>
#include <QRadioButton>
#include <QScrollBar>
#include <cmath>
#include <optional>

namespace viewer {
namespace {
const char* const kMagnificationEntries[] = {"mnuFitHeight", "mnuFitWidth", "mnuBestFit", "mnuActual", "mnu25",
                                             "mnu50",        "mnu75",       "mnu100",     "mnu200",    "mnu400"};
constexpr float kZoomStep = 1.3f;
constexpr float kZoomInLimit = 6554.0f;
constexpr float kZoomOutLimit = 2.0f;

void setOnly(QRadioButton* chosen, std::initializer_list<QRadioButton*> group)
{
    for (QRadioButton* b : group)
        b->setChecked(b == chosen);
}

// The magnification one step in or out from now; nothing beyond the limits.
std::optional<float> stepped(double now, bool in)
{
    float current = float(now);
    float next = in ? current * kZoomStep : current / kZoomStep;
    bool refused = in ? next >= kZoomInLimit : next < kZoomOutLimit;
    return refused ? std::nullopt : std::optional<float>(next);
}

// Where the page's edge lies in the viewport along one axis: centred while the page is smaller
// than the view, else moved by the scroll bar.
double pageOrigin(double pageLength, int viewLength, int scrolled)
{
    return pageLength < viewLength ? (viewLength - pageLength) / 2.0 : -double(scrolled);
}

// Changes the magnification so that the point of the page under anchor (viewport pixels) stays
// under it, as a zoom around the mouse or the centre of the view does.
void zoomKeeping(imaging::ImgEdit* view, double percent, QPointF anchor)
{
    QScrollBar* across = view->horizontalScrollBar();
    QScrollBar* down = view->verticalScrollBar();
    const QSize viewSize = view->viewport()->size();
    const double before = view->zoomPercent() / 100.0;
    const double pageX = (anchor.x() - pageOrigin(view->imageWidth() * before, viewSize.width(), across->value())) / before;
    const double pageY = (anchor.y() - pageOrigin(view->imageHeight() * before, viewSize.height(), down->value())) / before;
    view->setZoomPercent(percent);
    const double after = view->zoomPercent() / 100.0;
    across->setValue(int(std::lround(pageX * after - anchor.x())));
    down->setValue(int(std::lround(pageY * after - anchor.y())));
}

} // namespace

Zoom::Zoom(frmSample& window) : w_(window), state_(window.state()), panel_(window.panel()), edit_(window.viewer()) {}

void Zoom::checkMagnification(const char* name)
{
    for (const char* entry : kMagnificationEntries)
        if (QAction* a = w_.action(QString::fromLatin1(entry)))
            a->setChecked(name && qstrcmp(entry, name) == 0);
}

void Zoom::clearFitOptions()
{
    for (QRadioButton* b : {panel_.Voll(), panel_.Hoch(), panel_.Breit()})
        b->setChecked(false);
}

bool Zoom::fitting() const
{
    return panel_.Voll()->isChecked() || panel_.Hoch()->isChecked() || panel_.Breit()->isChecked();
}

void Zoom::refit()
{
    if (panel_.Hoch()->isChecked())
        fitHeight();
    else if (panel_.Breit()->isChecked())
        fitWidth();
    else
        fitWhole();
}

void Zoom::refreshMagnification()
{
    panel_.mag()->setText(QString::number(std::lround(edit_->zoomPercent())) + QStringLiteral("%"));
}

void Zoom::fitWhole()
{
    // The fit options are one group: a fit to height or width left set would take over at the
    // next resize or page change.
    setOnly(panel_.Voll(), {panel_.Voll(), panel_.Hoch(), panel_.Breit()});
    edit_->fitTo(0);
    refreshMagnification();
    checkMagnification("mnuBestFit");
}

void Zoom::fitHeight()
{
    setOnly(panel_.Hoch(), {panel_.Voll(), panel_.Hoch(), panel_.Breit()});
    edit_->fitTo(2);
    refreshMagnification();
    checkMagnification("mnuFitHeight");
}

void Zoom::fitWidth()
{
    setOnly(panel_.Breit(), {panel_.Voll(), panel_.Hoch(), panel_.Breit()});
    edit_->fitTo(1);
    refreshMagnification();
    checkMagnification("mnuFitWidth");
}

void Zoom::actualSize()
{
    edit_->fitTo(3);
    edit_->repaint();
    refreshMagnification();
    checkMagnification("mnuActual");
    clearFitOptions();
}

void Zoom::zoomFixed(int percent)
{
    edit_->setZoomPercent(percent);
    edit_->repaint();
    refreshMagnification();
    QByteArray name = "mnu" + QByteArray::number(percent);
    checkMagnification(name.constData());
    clearFitOptions();
}

void Zoom::zoomIn()
{
    zoomStep(true);
}

void Zoom::zoomOut()
{
    zoomStep(false);
}

void Zoom::zoomStep(bool in)
{
    if (std::optional<float> next = stepped(edit_->zoomPercent(), in)) {
        zoomKeeping(edit_, *next, QRectF(edit_->viewport()->rect()).center());
        edit_->repaint();
        refreshMagnification();
    } else {
        prompt::current().message(&w_, in ? QStringLiteral("Höchste Vergrößerung") : QStringLiteral("Höchste Verkleinerung"),
                                  prompt::Buttons::Ok, prompt::Icon::None);
    }
    checkMagnification(nullptr);
    clearFitOptions();
}

void Zoom::zoomAt(bool in, const QPointF& anchor)
{
    // The wheel goes on turning at a limit: it simply stops there, without a message each notch.
    std::optional<float> next = stepped(edit_->zoomPercent(), in);
    if (!next)
        return;
    zoomKeeping(edit_, *next, anchor);
    edit_->repaint();
    refreshMagnification();
    checkMagnification(nullptr);
    clearFitOptions();
}

void Zoom::zoomToSelection()
{
    if (state_.marked.selected)
        edit_->zoomToMarked();
    checkMagnification(nullptr);
    clearFitOptions();
}

void Zoom::typedMagnification()
{
    // The viewer brings a value it cannot draw into its range; the field then shows what it drew.
    edit_->setZoomPercent(leadingNumber(panel_.mag()->text()));
    edit_->repaint();
    refreshMagnification();
}

} // namespace viewer
