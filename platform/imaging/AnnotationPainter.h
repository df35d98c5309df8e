#pragma once
// Drawing annotations: on the screen over the page, onto paper, and into the page's pixels when
// they are fixed.
#include "platform/imaging/Annotation.h"

#include <QImage>
#include <cstdint>

class QPainter;

namespace imaging {

// Draws on a painter whose coordinates are page pixels; pageDpi sizes the text. A linked picture
// that cannot be read is drawn as a crossed frame.
void paintAnnotations(QPainter& painter, const Annotations& list, double pageDpi);
void paintAnnotation(QPainter& painter, const Annotation& a, double pageDpi);

// The same picture as painter.drawText(box, align | Qt::TextWordWrap, text), align being left or
// centred across and top or centred down, with the layout kept for the next draw.
void drawBoxedText(QPainter& painter, const QRectF& box, Qt::Alignment align, const QString& text);

// The page with the annotations drawn into it. A page keeps its type when it can show them
// without loss; otherwise (a coloured annotation on a black-and-white, grey or palette page) it
// becomes an RGB page, so nothing the user drew turns into black. pageType is updated.
QImage burnAnnotations(const QImage& page, const Annotations& list, int16_t& pageType);

} // namespace imaging
