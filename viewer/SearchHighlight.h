#pragma once
// The words of a search hit marked on the page on view: a layer over the viewer that draws boxes
// given in pixels of the stored page wherever the page shows them, at every magnification and
// scroll position, and on a page turned but not yet saved. It draws only while the hit's page is
// on view.
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <vector>

namespace imaging {
class ImgEdit;
}

namespace viewer {

class SearchHighlight : public QWidget {
    Q_OBJECT
public:
    explicit SearchHighlight(imaging::ImgEdit* viewer);

    void show(int32_t page, std::vector<QRect> boxes);
    void clear();
    int32_t page() const { return page_; }
    const std::vector<QRect>& boxes() const { return boxes_; }
    // True when boxes are drawn now: their page is on view.
    bool drawn() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    imaging::ImgEdit* viewer_;
    int32_t page_ = 0;
    std::vector<QRect> boxes_;
};

} // namespace viewer
