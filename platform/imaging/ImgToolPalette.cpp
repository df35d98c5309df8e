/*
 * Builds the tool palette as a tool window of text-only buttons, two per row, one per tool number
 * from tool::None to tool::Stamp. Each click emits picked with that number, and closing emits
 * closed.
 */
#include "platform/imaging/ImgToolPalette.h"
#include "platform/imaging/ImgAnnotationTools.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QToolButton>

namespace imaging {

ToolPalette::ToolPalette(QWidget* owner) : QWidget(owner, Qt::Tool)
{
    setObjectName(QStringLiteral("toolPalette"));
    setWindowTitle(QStringLiteral("Anmerkungen"));
    auto* grid = new QGridLayout(this);
    // names is indexed by the tool number itself, so its order must follow the numbers from None
    // to Stamp.
    const char* names[] = {"Kein Werkzeug", "Zeiger", "Freihandlinie", "Textmarker", "Gerade Linie", "Rahmen",
                           "Fläche", "Text", "Notiz", "Text aus Datei", "Stempel"};
    for (int16_t t = tool::None; t <= tool::Stamp; ++t) {
        auto* b = new QToolButton(this);
        b->setText(QString::fromUtf8(names[t]));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        connect(b, &QToolButton::clicked, this, [this, t] { emit picked(t); });
        grid->addWidget(b, t / 2, t % 2);
    }
}

void ToolPalette::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    emit closed();
}

} // namespace imaging
