/*
 * Holds the sheet's decision rules as plain functions over numbers and strings, with no widgets.
 * They decide which colours a file type allows, which compression types a file type and colour
 * offer and accept, and how the two JPEG list choices pack into option bits. They also hold the
 * named page sizes and the conversions between inches, millimetres and pixels, with their range
 * checks and messages. The one piece of state is the last unit, which rememberUnit sets and
 * startUnit reads first, shared by every sheet in the process.
 */
#include "imgopts/SheetRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ambrel::sheet {

// Colours 1 to 6 map to buttons 0 to 5, and 7 shares the true-colour button 5; any other value
// gives -1, meaning no button.
int colorButton(int16_t color)
{
    if (color == 7)
        return 5;
    return (color >= 1 && color <= 6) ? color - 1 : -1;
}

ColorChoice colorChoice(int16_t fileType, int16_t color, bool colorDisabled, bool pal4Hidden, bool readOnly)
{
    ColorChoice choice;
    choice.color = color;
    // A disabled colour is returned unchanged, and no button's state is decided here.
    if (colorDisabled)
        return choice;
    // When the 16-colour button is hidden it stays available only if 16 colours is the current
    // choice, so a preset value can still show.
    const bool pal4 = color == 4 || !pal4Hidden;
    switch (fileType) {
    case filetype::Fax:
        choice.enabled = {true, false, false, false, false, false};
        choice.color = 1;
        break;
    case filetype::Bmp:
        choice.enabled = {true, false, false, pal4, true, true};
        // A bitmap offers no greys, so 16 or 256 greys become 256 colours (5).
        if (color == 2 || color == 3)
            choice.color = 5;
        break;
    default:
        choice.enabled = {true, true, true, pal4, true, true};
        // For file types other than bitmap, colour 7 shows on the true-colour button as 6.
        if (color == 7)
            choice.color = 6;
        break;
    }
    if (int button = colorButton(choice.color); button >= 0)
        choice.enabled[size_t(button)] = true;
    // Read-only turns every button off after the choice is made, so the colour is still corrected.
    if (readOnly)
        choice.enabled.fill(false);
    return choice;
}

int16_t reportedColor(int16_t fileType, int16_t color)
{
    // A fax document always reports 1, and a bitmap's stored 6 reports as 7.
    if (fileType == filetype::Fax)
        return 1;
    if (fileType == filetype::Bmp && color == 6)
        return 7;
    return color;
}

QString compressionName(int16_t type)
{
    switch (type) {
    case comp::None: return QStringLiteral("Keine Komprimierung");
    case comp::Group3Fax: return QStringLiteral("CCITT Gruppe 3 (1d)-Fax");
    case comp::Group3Huffman: return QStringLiteral("CCITT Gruppe 3 (1d) Modifizierter Huffman");
    case comp::PackBits: return QStringLiteral("PackBits");
    case comp::Group4:
    case kGroup4Alias: return QStringLiteral("CCITT Gruppe 4 (2d)-Fax");
    case comp::Jpeg: return QStringLiteral("JPEG");
    case comp::Lzw: return QStringLiteral("LZW");
    default: return {};
    }
}

int16_t normalizedCompType(int16_t type)
{
    // kGroup4Alias becomes Group4, the other listed types keep their value, and anything else
    // becomes None.
    if (type == kGroup4Alias)
        return comp::Group4;
    if ((type >= 0 && type <= comp::Jpeg) || type == comp::Lzw)
        return type;
    return comp::None;
}

CompressionList compressionList(int16_t fileType, int16_t color, int16_t type, bool firstFill, bool optionsGiven)
{
    CompressionList list;
    list.entries = {comp::None};
    // File type 9 gets the same lists as TIFF.
    if (fileType == filetype::Tiff || fileType == 9) {
        switch (color) {
        case 1:
            // On the first fill without given options, black and white presets Group 3 Huffman and
            // ticks reversed bit order. Later fills keep the type unless it is 0.
            if (type == 0 || (firstFill && !optionsGiven))
                type = comp::Group3Huffman;
            list.tickReversed = firstFill && !optionsGiven;
            list.entries.insert(list.entries.end(), {comp::Group3Fax, comp::Group3Huffman, comp::PackBits, comp::Group4});
            break;
        case 2:
            list.entries.push_back(comp::Lzw);
            if (type != comp::Lzw)
                type = comp::None;
            break;
        case 3:
        case 6: list.entries.insert(list.entries.end(), {comp::Lzw, comp::Jpeg}); break;
        // Colour 7 offers only no compression.
        case 7: type = comp::None; break;
        default: list.entries.push_back(comp::Lzw); break;
        }
    } else if (fileType == 6) {
        list.entries.push_back(comp::Jpeg);
    } else if (fileType == 8) {
        list.entries.push_back(comp::Lzw);
    } else {
        // Any other file type offers only no compression.
        type = comp::None;
    }
    // kGroup4Alias is looked up as Group4 but returned unchanged as the type.
    const int16_t shown = type == kGroup4Alias ? comp::Group4 : type;
    auto it = std::find(list.entries.begin(), list.entries.end(), shown);
    if (it == list.entries.end()) {
        // A type the list does not offer cannot stay selected: the list shows its first entry.
        list.selected = 0;
        list.type = comp::None;
    } else {
        list.selected = int(it - list.entries.begin());
        list.type = type;
    }
    return list;
}

// For example, TIFF, colour 1 and Group4 with optionsColor 1 give Group4 and false; with
// optionsColor 0 the result is Group3Huffman and true, as it also is for type 0 or JPEG.
ValidatedType validatedCompType(int16_t fileType, int16_t color, int16_t type, int16_t optionsColor)
{
    const bool jpegFile = fileType == 6;
    // File type 6 accepts only JPEG, and not with colour 1; otherwise the colour cases below
    // decide.
    if (jpegFile && !(type == comp::Jpeg && color != 1))
        return {comp::None, false};
    if (!jpegFile && fileType != filetype::Tiff && fileType != 9)
        return {comp::None, false};
    switch (color) {
    case 1:
        if (type != 0 && type != comp::Jpeg && color == optionsColor)
            return {type, false};
        return {comp::Group3Huffman, true};
    case 2:
        return {(type == comp::Lzw || (jpegFile && type == comp::Jpeg)) ? type : comp::None, false};
    case 3:
    case 6:
        return {(type == comp::Jpeg || type == comp::Lzw) ? type : comp::None, false};
    case 7:
        return {comp::None, false};
    case 4:
    case 5:
        return {type == comp::Lzw ? type : comp::None, false};
    default:
        return {type, false};
    }
}

int32_t jpegOption(int resolutionIndex, int compressionIndex)
{
    if (resolutionIndex < 0 || resolutionIndex > 2 || compressionIndex < 0 || compressionIndex > 2)
        return 0;
    // Nine single-bit options start at 0x40. For example, resolution 1 and compression 2 shift by
    // 5 and give 0x800; an index outside 0 to 2 gives 0.
    return 0x40 << (compressionIndex + 3 * resolutionIndex);
}

bool jpegLists(int32_t options, int& resolutionIndex, int& compressionIndex)
{
    // Reads back the lowest of those nine bits, so 0x800 gives 1 and 2. With none of them set, the
    // indexes are left untouched and the result is false.
    for (int i = 0; i < 9; ++i) {
        if (options & (0x40 << i)) {
            resolutionIndex = i / 3;
            compressionIndex = i % 3;
            return true;
        }
    }
    return false;
}

int32_t optionsFromFileBits(int32_t fileBits)
{
    // For example, 0x1900: the bits from 11 up, moved to position 2, give 12, and bits 8 and 9
    // give 1, so the result is 13; the result never exceeds 31.
    return (((fileBits >> 11) << 2) & 0x1F) | ((fileBits >> 8) & 3);
}

const std::array<NamedSize, 16> kSizes = {{
    {"Letter", 8.5, 11},
    {"US-Tabloid", 11, 17},
    {"US-Ledger", 17, 11},
    {"Legal", 8.5, 14},
    {"US-Statement", 5.5, 8.5},
    {"US-Executive", 7.25, 10.5},
    {"A3", 11.69, 16.54},
    {"A4", 8.27, 11.69},
    {"A5", 5.83, 8.27},
    {"B4 (ISO)", 9.84, 13.90},
    {"B4 (JIS)", 10.12, 14.33},
    {"B5 (ISO)", 6.93, 9.84},
    {"B5 (JIS)", 7.17, 10.12},
    {"US-Folio", 8.5, 13},
    {"Quarto", 8.46, 10.83},
    {"10 x 14 inch", 10, 14},
}};

int16_t matchSize(double width, double height)
{
    // The small slack keeps a difference of exactly 0.01 inch inside despite binary fractions.
    constexpr double tolerance = 0.01 + 1e-9;
    // The first size within the tolerance in both directions wins. Orientation matters, so 11 x 17
    // matches US-Tabloid and 17 x 11 matches US-Ledger.
    for (size_t i = 0; i < kSizes.size(); ++i)
        if (std::fabs(width - kSizes[i].width) <= tolerance && std::fabs(height - kSizes[i].height) <= tolerance)
            return int16_t(i);
    return kCustomSize;
}

int16_t defaultPageSize(const QLocale& locale)
{
    // The American locales that use Letter paper although they measure in metric units,
    // by their numeric locale ids: 1046, 2058, 3084, 4105, 4106, 5130, 6154, 7178, 8202,
    // 9226, 10250, 11274, 12298, 13322, 14346 and 15370.
    struct Place {
        QLocale::Language language;
        QLocale::Territory territory;
    };
    static const Place letterPlaces[] = {
        {QLocale::Portuguese, QLocale::Brazil},        {QLocale::Spanish, QLocale::Mexico},
        {QLocale::French, QLocale::Canada},            {QLocale::English, QLocale::Canada},
        {QLocale::Spanish, QLocale::Guatemala},        {QLocale::Spanish, QLocale::CostaRica},
        {QLocale::Spanish, QLocale::Panama},           {QLocale::Spanish, QLocale::DominicanRepublic},
        {QLocale::Spanish, QLocale::Venezuela},        {QLocale::Spanish, QLocale::Colombia},
        {QLocale::Spanish, QLocale::Peru},             {QLocale::Spanish, QLocale::Argentina},
        {QLocale::Spanish, QLocale::Ecuador},          {QLocale::Spanish, QLocale::Chile},
        {QLocale::Spanish, QLocale::Uruguay},          {QLocale::Spanish, QLocale::Paraguay},
    };
    // The result is a PageSize index: 0 is Letter and 7 is A4.
    for (const Place& p : letterPlaces)
        if (locale.language() == p.language && locale.territory() == p.territory)
            return 0;
    // Only the US measurement system goes with Letter; the British one uses A4 paper.
    return locale.measurementSystem() == QLocale::ImperialUSSystem ? 0 : 7;
}

QString unitName(Unit unit)
{
    switch (unit) {
    case Unit::Inch: return QStringLiteral("Zoll");
    case Unit::Millimeter: return QStringLiteral("Millimeter");
    case Unit::Pixel: break;
    }
    return QStringLiteral("Pixel");
}

namespace {
std::optional<Unit>& lastUnit()
{
    static std::optional<Unit> unit;
    return unit;
}
} // namespace

Unit startUnit(const QLocale& locale)
{
    // A unit remembered from a previous sheet wins over the locale.
    if (lastUnit())
        return *lastUnit();
    switch (locale.measurementSystem()) {
    case QLocale::MetricSystem: return Unit::Millimeter;
    case QLocale::ImperialUSSystem: return Unit::Inch;
    default: return Unit::Pixel;
    }
}

void rememberUnit(Unit unit)
{
    lastUnit() = unit;
}

// For example, 8.27 inches at 100 dpi is 827. A non-finite product gives 0, and large values are
// clamped to half the int32 range before rounding, so the result fits in int32.
int32_t toPixels(double inches, int32_t dpi)
{
    double pixels = inches * dpi;
    if (!std::isfinite(pixels))
        return 0;
    constexpr int32_t halfRange = std::numeric_limits<int32_t>::max() / 2;
    constexpr double limit = halfRange;
    return int32_t(std::lround(std::clamp(pixels, -limit, limit)));
}

QString formatLength(double inches, Unit unit, int32_t dpi, bool withSuffix, QChar decimalPoint)
{
    QString number;
    QString suffix;
    switch (unit) {
    case Unit::Pixel:
        number = QString::number(toPixels(inches, dpi));
        suffix = QStringLiteral(" Pixel");
        break;
    case Unit::Inch:
        // The number is formatted with '.' and the locale's decimal point then replaces it, so 8.5
        // inches in millimetres shows as 215.9 or 215,9.
        number = QString::asprintf("%.2f", inches).replace(QLatin1Char('.'), decimalPoint);
        suffix = QStringLiteral(" Zoll");
        break;
    case Unit::Millimeter:
        number = QString::asprintf("%.1f", inches * 25.4).replace(QLatin1Char('.'), decimalPoint);
        suffix = QStringLiteral(" mm");
        break;
    }
    return withSuffix ? number + suffix : number;
}

std::optional<double> parseLength(const QString& text, Unit unit, int32_t dpi, QChar decimalPoint)
{
    QString plain = text.trimmed();
    // The locale's decimal point is turned back into '.' so the C locale can parse it; for
    // example, "215,9" mm with a comma point gives 8.5 inches.
    if (unit != Unit::Pixel)
        plain.replace(decimalPoint, QLatin1Char('.'));
    bool ok = false;
    double value = QLocale::c().toDouble(plain, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    switch (unit) {
    case Unit::Inch: return value;
    case Unit::Millimeter: return value / 25.4;
    case Unit::Pixel: break;
    }
    // Pixels become inches through the resolution, so 850 at 100 dpi is 8.5; a resolution of 0 or
    // less gives no value instead of a division.
    if (dpi <= 0)
        return std::nullopt;
    return value / dpi;
}

std::optional<QString> sizeProblem(int32_t pixels, Unit unit)
{
    if (pixels >= kMinPixels && pixels <= kMaxPixels)
        return std::nullopt;
    // When the user typed another unit, the message speaks of the converted value, because the
    // pixel count that failed is not what they see.
    return unit == Unit::Pixel ? QStringLiteral("Wert liegt nicht zwischen 1 und 18.000 Pixel.")
                               : QStringLiteral("Wertkonvertierung liegt nicht zwischen 1 und 18.000 Pixel.");
}

std::optional<QString> resolutionProblem(int32_t dpi)
{
    if (dpi >= kMinDpi && dpi <= kMaxDpi)
        return std::nullopt;
    return QStringLiteral("Auflösungswert liegt nicht zwischen 20 und 1200 dpi.");
}

QString resolutionSizeMessage()
{
    return QStringLiteral("Angabe im Größenregister für diese Auflösung ist ungültig.");
}

int resolutionPreset(int32_t x, int32_t y)
{
    // Only equal x and y can match a preset.
    for (size_t i = 0; i < kResolutionPresets.size(); ++i)
        if (x == kResolutionPresets[i] && y == kResolutionPresets[i])
            return int(i);
    return kCustomResolution;
}

bool acceptsCharacter(QChar c, bool separatorAllowed, QChar decimalPoint)
{
    // Backspace and tab count as accepted characters; a minus sign or a separator other than the
    // locale's is refused.
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('\b') || c == QLatin1Char('\t')
        || (separatorAllowed && c == decimalPoint);
}

} // namespace ambrel::sheet
