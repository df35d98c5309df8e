#pragma once
// The document window's tool panel above the page, in a fixed arrangement: saving, paging and
// magnification in the first row, the fit options beside them; layouts and views in the second;
// the tool frame with hand and mark in the third. Command groups with controls of their own add
// them to a row. The controls carry the program's names as object names; the window wires them to
// the commands.
#include <QWidget>

class QHBoxLayout;
class QRadioButton;
class QToolButton;

namespace viewer {

class PageField;

class ToolPanel : public QWidget {
    Q_OBJECT
public:
    explicit ToolPanel(QWidget* parent);

    // Adds control to a row (0 paging and magnification, 1 layouts and views, 2 the tool frame,
    // whose option buttons exclude each other), before the stretch that closes it.
    void addControl(int row, QWidget* control);

    QToolButton* speichern() const { return speichern_; }
    QToolButton* Command1() const { return Command1_; }
    QToolButton* AddScan() const { return AddScan_; }
    QToolButton* rueck() const { return rueck_; }
    QToolButton* vor() const { return vor_; }
    QToolButton* gross() const { return gross_; }
    QToolButton* klein() const { return klein_; }
    PageField* seite() const { return seite_; }
    PageField* buchseite() const { return buchseite_; }
    PageField* mag() const { return mag_; }
    // Fit options: whole page, height, width. At most one is set; a percentage clears all three.
    QRadioButton* Voll() const { return Voll_; }
    QRadioButton* Hoch() const { return Hoch_; }
    QRadioButton* Breit() const { return Breit_; }
    // Layouts: single pages, double pages (a book's spreads).
    QRadioButton* einzel() const { return einzel_; }
    QRadioButton* Doppel() const { return Doppel_; }
    // Views: the page, thumbnails, both.
    QRadioButton* einzeln() const { return einzeln_; }
    QRadioButton* album() const { return album_; }
    QRadioButton* kombination() const { return kombination_; }
    QRadioButton* mark() const { return mark_; }
    QRadioButton* hand() const { return hand_; }

private:
    QHBoxLayout* rows_[3] = {};
    QToolButton* speichern_ = nullptr;
    QToolButton* Command1_ = nullptr;
    QToolButton* AddScan_ = nullptr;
    QToolButton* rueck_ = nullptr;
    QToolButton* vor_ = nullptr;
    QToolButton* gross_ = nullptr;
    QToolButton* klein_ = nullptr;
    PageField* seite_ = nullptr;
    PageField* buchseite_ = nullptr;
    PageField* mag_ = nullptr;
    QRadioButton* Voll_ = nullptr;
    QRadioButton* Hoch_ = nullptr;
    QRadioButton* Breit_ = nullptr;
    QRadioButton* einzel_ = nullptr;
    QRadioButton* Doppel_ = nullptr;
    QRadioButton* einzeln_ = nullptr;
    QRadioButton* album_ = nullptr;
    QRadioButton* kombination_ = nullptr;
    QRadioButton* mark_ = nullptr;
    QRadioButton* hand_ = nullptr;
};

} // namespace viewer
