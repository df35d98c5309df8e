#pragma once
// The commands that change the picture of a page: turning one page or every page, inverting one
// page or every page, trimming to the marked rectangle, and the grey display.
#include "platform/imaging/PageWriter.h"

#include <QObject>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <cstdint>

namespace viewer {

class frmSample;

// The marked corners (twips, relative to the viewer) as page pixels: pixel = (twips / twips per
// screen pixel - where the page begins on the screen) × 100 / magnification. Corners may come in
// either order; edges beyond the page are set to the page's edge.
QRect trimArea(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double twipsPerPixelX, double twipsPerPixelY,
               double zoomPercent, QPointF pageOrigin, QSize page);

// Every page turned clockwise by quarters × 90 degrees with its annotations, stored as Save stores
// a page; and every page inverted, black and white in group 4 (pages already in group 4 without
// decoding).
imaging::PageChanger turnEveryPage(int quarters);
imaging::PageChanger invertEveryPage();

class PageTransforms : public QObject {
    Q_OBJECT
public:
    explicit PageTransforms(frmSample* window);

    void turnLeft();
    void turnRight();
    void turnOver();
    void turnAll(bool right);
    void invert();
    void invertAll();
    void trim(bool turnFirst);
    void grayDisplay();
    // "&Beschneiden" and its companions follow the selection flag.
    void enableTrim(bool on);

private:
    void wait(bool on);
    // Writes the displayed page's pixels and annotations over its page in the file.
    bool storeDisplayedPage();
    // Runs change on every page in one write, from the first page back to the first page; work
    // says what is done, while it is done.
    void everyPage(const imaging::PageChanger& change, const QString& work);
    frmSample* w_;
};

} // namespace viewer
