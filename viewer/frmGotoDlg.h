#pragma once
// "&Gehe zu ...": asks for a page number, in the single-page or the double-page numbering.
#include <QDialog>

class QGroupBox;

namespace viewer {

class PageField;

class frmGotoDlg : public QDialog {
    Q_OBJECT
public:
    explicit frmGotoDlg(QWidget* parent = nullptr);

    // Prepares the dialog for a run: the field of the layout in use is enabled, filled and selected.
    void prepare(bool singlePage, const QString& pageText);

    PageField* txtPageNo = nullptr;
    PageField* Text1 = nullptr;

public slots:
    // "Abbrechen", Escape and the close box all empty both fields, so nothing is jumped to.
    void reject() override;
};

} // namespace viewer
