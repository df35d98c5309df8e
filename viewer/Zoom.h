#pragma once
// Magnification: the fit modes ("an &Höhe anpassen", "an &Breite anpassen", "Beste &Anpassung"
// and the options Voll, Hoch, Breit), "Akt&uellle Größe", the fixed percentages, "Ver&größern"
// and "Ver&kleinern" (also around the mouse), "&Auswahl vergrößern" and a typed percentage.
#include <QPointF>

namespace imaging {
class ImgEdit;
}

namespace viewer {

struct DocumentState;
class ToolPanel;
class frmSample;

class Zoom {
public:
    explicit Zoom(frmSample& window);

    void fitWhole();
    void fitHeight();
    void fitWidth();
    void actualSize();
    void zoomFixed(int percent);
    void zoomIn();
    void zoomOut();
    // One step in or out around a point of the viewer (the mouse under Ctrl+wheel); silent at a limit.
    void zoomAt(bool in, const QPointF& anchor);
    void zoomToSelection();
    void typedMagnification();

    // True while a fit mode is set.
    bool fitting() const;
    // Fits the page again in the fit mode that is set (the whole page when none is).
    void refit();
    // The magnification field shows the viewer's magnification.
    void refreshMagnification();

private:
    void zoomStep(bool in);
    void checkMagnification(const char* name);
    void clearFitOptions();

    frmSample& w_;
    DocumentState& state_;
    ToolPanel& panel_;
    imaging::ImgEdit* edit_;
};

} // namespace viewer
