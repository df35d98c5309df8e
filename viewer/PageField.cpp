/*
 * Reports Return and Enter as entered instead of handling them as a line edit. Reports the focus
 * only after the base class has taken it.
 */
#include "viewer/PageField.h"

#include <QKeyEvent>

namespace viewer {

void PageField::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The event is accepted and not passed on, so the line edit's own Enter handling does not
        // run as well.
        emit entered();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void PageField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    emit focused();
}

} // namespace viewer
