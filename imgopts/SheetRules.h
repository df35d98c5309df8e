#pragma once
// The rules of the image-options sheet, apart from its widgets: which colours a file type allows,
// which compressions a file type and colour offer and which one is valid, the option bits, the
// page sizes, the units and the checks a page makes before it can be left.
#include "platform/imaging/PageTypes.h"

#include <QChar>
#include <QLocale>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace ambrel::sheet {

// The family's file type and compression codes; the sheet also knows file types 6, 8 and 9.
namespace filetype = imaging::filetype;
namespace comp = imaging::compression;

// Colours 1 ... 7; the page has six buttons, colour 7 (true colour in a bitmap) shares the sixth.
constexpr int kColorButtons = 6;
constexpr int kPal4Button = 3;
int colorButton(int16_t color);   // 0 ... 5, or -1 for a colour without a button

struct ColorChoice {
    std::array<bool, kColorButtons> enabled{};
    int16_t color = 1;
};
// What the colour page offers each time it becomes active.
ColorChoice colorChoice(int16_t fileType, int16_t color, bool colorDisabled, bool pal4Hidden, bool readOnly);
// The colour the sheet reports: a fax document is always black and white, a bitmap's true colour is 7.
int16_t reportedColor(int16_t fileType, int16_t color);

// Another code for group 4, shown as its entry.
constexpr int16_t kGroup4Alias = 8;

// The name a compression type is listed under.
QString compressionName(int16_t type);
// SetDefaultCompType: 8 is group 4, 0 ... 6 and 9 stay, anything else is no compression.
int16_t normalizedCompType(int16_t type);

struct CompressionList {
    std::vector<int16_t> entries;   // type codes in list order
    int16_t type = comp::None;      // the type after filling
    bool tickReversed = false;      // the filling ticks "reversed bit order"
    int selected = 0;               // index of the type's entry
};
// firstFill: the page's list is filled for the first time; optionsGiven: the caller gave options.
CompressionList compressionList(int16_t fileType, int16_t color, int16_t type, bool firstFill, bool optionsGiven);

struct ValidatedType {
    int16_t type = comp::None;
    bool setReversed = false;
};
// The stored type checked against file type and colour. optionsColor: the colour that options
// were last given for (0 when never).
ValidatedType validatedCompType(int16_t fileType, int16_t color, int16_t type, int16_t optionsColor);

// JPEG options: one bit for the pair of quality lists, index 0 "Hoch", 1 "Mittel", 2 "Niedrig";
// -1 is an unset list and gives 0.
constexpr int32_t kJpegBits = 0x7FC0;
int32_t jpegOption(int resolutionIndex, int compressionIndex);
// The lists an options word selects; false when it holds no JPEG bit.
bool jpegLists(int32_t options, int& resolutionIndex, int& compressionIndex);

// Option bits other than JPEG's.
constexpr int32_t kLeftToRight = 8;   // bits not reversed; cleared by "&Umgekehrte Bitfolge"
// The options word for the bits read from an image file (see ImageFileOptions.h).
int32_t optionsFromFileBits(int32_t fileBits);

// Page sizes, in the order of their codes 0 ... 15; 16 is "Benutzerdefiniert".
constexpr int16_t kCustomSize = 16;
struct NamedSize {
    const char* name;
    double width;    // inches
    double height;
};
extern const std::array<NamedSize, 16> kSizes;
// The named size within 0.01 inch of width x height, else kCustomSize.
int16_t matchSize(double width, double height);
// The size a sheet starts with when the caller gives none.
int16_t defaultPageSize(const QLocale& locale);

enum class Unit { Inch = 0, Millimeter = 1, Pixel = 2 };
QString unitName(Unit unit);
// The unit a size page starts with: the last one chosen in this process, else the locale's.
Unit startUnit(const QLocale& locale);
void rememberUnit(Unit unit);

// A length shown in unit ("%.2f" inches, "%.1f" millimetres, "%ld" pixels at dpi), with the
// locale's decimal separator and, for a named size, the unit's suffix.
QString formatLength(double inches, Unit unit, int32_t dpi, bool withSuffix, QChar decimalPoint);
// The inches a field's text stands for; nothing when it is not a number.
std::optional<double> parseLength(const QString& text, Unit unit, int32_t dpi, QChar decimalPoint);
// inches x dpi as whole pixels, safe for any input.
int32_t toPixels(double inches, int32_t dpi);

constexpr int32_t kMinPixels = 1;
constexpr int32_t kMaxPixels = 18000;
constexpr int32_t kMinDpi = 20;
constexpr int32_t kMaxDpi = 1200;
// The message that keeps the user on the size page, or nothing when pixels is acceptable.
std::optional<QString> sizeProblem(int32_t pixels, Unit unit);
std::optional<QString> resolutionProblem(int32_t dpi);
QString resolutionSizeMessage();

// The resolution presets in list order; index 4 is "Benutzerdefiniert".
constexpr std::array<int32_t, 4> kResolutionPresets = {75, 100, 200, 300};
constexpr int kCustomResolution = 4;
int resolutionPreset(int32_t x, int32_t y);

// The number fields take digits, backspace and tab; the size fields also the decimal separator
// unless they show pixels. Everything else is refused.
bool acceptsCharacter(QChar c, bool separatorAllowed, QChar decimalPoint);

} // namespace ambrel::sheet
