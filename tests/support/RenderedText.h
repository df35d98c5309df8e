#pragma once
// German text set line by line on a white picture at 300 dots per inch, as a scanned page shows
// it: for recognition tests and benchmarks that need a page whose text they know.
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <cmath>

namespace testing_support {

struct RenderedText {
    QImage image;
    QRect text;   // where the lines were set, in pixels
};

// lineStep: the distance of the lines in line heights.
inline RenderedText renderText(QSize size, const QStringList& lines, QPoint at = QPoint(150, 150),
                               int pointSize = 12, double lineStep = 1.0)
{
    RenderedText out;
    out.image = QImage(size, QImage::Format_RGB32);
    out.image.fill(Qt::white);
    const int dotsPerMetre = int(std::lround(300 / 0.0254));
    out.image.setDotsPerMeterX(dotsPerMetre);
    out.image.setDotsPerMeterY(dotsPerMetre);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(pointSize * 300 / 72);
    QPainter p(&out.image);
    p.setFont(font);
    p.setPen(Qt::black);
    QFontMetrics m(font);
    int y = at.y();
    QRect used;
    for (const QString& line : lines) {
        QRect r(at.x(), y, m.horizontalAdvance(line), m.height());
        p.drawText(r, Qt::AlignLeft | Qt::AlignTop, line);
        used = used.united(r);
        y += int(m.lineSpacing() * lineStep);
    }
    out.text = used;
    return out;
}

} // namespace testing_support
