/*
 * Measures text through a DeviceContext, which builds integer and fractional Qt metrics for one
 * font on one paint device once, when it is constructed. The extent calls use the integer metrics;
 * character bearings and the surface's width and height use the fractional ones.
 */
#include "platform/textmetrics/TextMetrics.h"

#include <QPaintDevice>

namespace textmetrics {

DeviceContext::DeviceContext(const QFont& font, QPaintDevice* device)
    : font_(font), metrics_(font, device), metricsF_(font, device)
{
}

bool GetTextExtentPoint32(const DeviceContext& dc, const QString& s, Size* size)
{
    if (!size)
        return false;
    size->cx = dc.metrics().horizontalAdvance(s);
    size->cy = dc.metrics().height();
    return true;
}

bool GetTextExtentExPoint(const DeviceContext& dc, const QString& s, int32_t maxExtent, int32_t* fit, Size* size)
{
    if (maxExtent < 0 || !fit)
        return false;
    int64_t extent = 0;
    int32_t count = 0;
    bool full = false;
    // Every advance is added, so the extent covers all of s even after counting stops. Counting
    // stops at the first character whose running sum exceeds maxExtent. For example, maxExtent 10
    // with advances 4, 4, 4 gives fit 2 and extent 12.
    for (QChar ch : s) {
        extent += dc.metrics().horizontalAdvance(ch);
        if (!full && extent <= maxExtent)
            ++count;
        else
            full = true;
    }
    *fit = count;
    if (size) {
        size->cx = int32_t(extent);
        size->cy = dc.metrics().height();
    }
    return true;
}

bool GetCharABCWidthsFloat(const DeviceContext& dc, char32_t first, char32_t last, AbcFloat* abc)
{
    if (!abc || last < first)
        return false;
    for (char32_t code = first; code <= last; ++code) {
        // Space characters pass even without a glyph in the font, so a blank can still be
        // measured.
        if (!dc.metricsF().inFontUcs4(code) && !QChar::isSpace(code))
            return false;
        QString one = QString::fromUcs4(&code, 1);
        qreal advance = dc.metricsF().horizontalAdvance(one);
        QRectF ink = dc.metricsF().tightBoundingRect(one);
        AbcFloat& out = abc[code - first];
        if (ink.isEmpty()) {
            // A blank has no ink: all of its advance is bearing.
            out = AbcFloat{0, 0, float(advance)};
            continue;
        }
        out.a = float(ink.left());
        out.b = float(ink.width());
        out.c = float(advance - ink.right());
    }
    return true;
}

double textWidth(const DeviceContext& dc, const QString& s)
{
    return dc.metricsF().horizontalAdvance(s);
}

double textHeight(const DeviceContext& dc, const QString&)
{
    return dc.metricsF().height();
}

} // namespace textmetrics
