#pragma once
// A text field of the document window's panel and the go-to dialog that reports Enter and
// taking the focus: the page fields and the magnification field.
#include <QLineEdit>

namespace viewer {

class PageField : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
signals:
    void entered();
    void focused();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
};

} // namespace viewer
