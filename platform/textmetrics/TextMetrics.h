#pragma once
// Text measuring on a drawing surface with a font selected into it, in the surface's pixels:
// the three measuring calls the text layout makes, and the surface's own text width and height.
// Extents are whole pixels; bearings and widths of single characters are fractional.
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QString>
#include <cstdint>

class QPaintDevice;

namespace textmetrics {

// A font selected into a drawing surface. device may be null: the screen's resolution then applies.
class DeviceContext {
public:
    DeviceContext(const QFont& font, QPaintDevice* device);

    const QFont& font() const { return font_; }
    const QFontMetrics& metrics() const { return metrics_; }
    const QFontMetricsF& metricsF() const { return metricsF_; }

private:
    QFont font_;
    QFontMetrics metrics_;
    QFontMetricsF metricsF_;
};

struct Size {
    int32_t cx = 0;
    int32_t cy = 0;
};

// A character's left bearing (a), black-box width (b) and right bearing (c); a + b + c is its advance.
struct AbcFloat {
    float a = 0;
    float b = 0;
    float c = 0;
};

// Width and height of s as drawn in one line. False when nothing can be measured (no font).
bool GetTextExtentPoint32(const DeviceContext& dc, const QString& s, Size* size);

// How many leading characters of s fit into maxExtent pixels (characters placed one after the
// other by their advances), and the extent of all of s. False for a negative maxExtent.
bool GetTextExtentExPoint(const DeviceContext& dc, const QString& s, int32_t maxExtent, int32_t* fit,
                          Size* size = nullptr);

// Bearings and black-box widths of the characters first to last, into abc[0 .. last - first].
// False when the range is reversed or a character has no glyph in the font itself.
bool GetCharABCWidthsFloat(const DeviceContext& dc, char32_t first, char32_t last, AbcFloat* abc);

// The surface's own measures: the advance width of s, and the height of a line of its text.
double textWidth(const DeviceContext& dc, const QString& s);
double textHeight(const DeviceContext& dc, const QString& s);

} // namespace textmetrics
