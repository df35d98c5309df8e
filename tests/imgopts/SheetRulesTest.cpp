/*
 * Table-driven tests for the option-sheet rules: which colour buttons a file type enables, which
 * compression types are listed and how a requested one is validated or normalized, how JPEG option
 * bits map to and from two list indices, how page sizes and lengths are matched, formatted and
 * parsed per unit and locale, the range checks and keystroke filter, and reading the compression
 * of real TIFF files written with libtiff. Each row feeds one rule function and compares its whole
 * result, and the failure message prints the inputs so the failing row can be found. rememberUnit
 * changes what startUnit returns for every later call in the process, so it stays at the end of
 * its test.
 */
#include "imgopts/ImageFileOptions.h"
#include "imgopts/SheetRules.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <tiffio.h>

using namespace ambrel::sheet;

namespace {

// Turns the per-button flags into '1' and '0' characters in button order, so a whole expected row
// compares in one EXPECT_EQ; for example {true, false, false, true, true, true} gives "100111".
std::string mask(const std::array<bool, kColorButtons>& enabled)
{
    std::string out;
    for (bool on : enabled)
        out += on ? '1' : '0';
    return out;
}

} // namespace

TEST(SheetRules, ColoursAFileTypeAllows)
{
    // One row holds the colorChoice inputs (file type, current colour, disabled, pal4Hidden,
    // read-only) and the expected shown colour and button mask.
    struct Case {
        int16_t fileType, color;
        bool disabled, pal4Hidden, readOnly;
        int16_t shown;
        const char* enabled;
    };
    // pal4Hidden clears one button, as in Tiff with colour 1 ("111011"), unless that colour is the
    // current one; disabled or read-only clears every button whatever the file type.
    const Case cases[] = {
        {filetype::Bmp, 3, false, false, false, 5, "100111"},
        {filetype::Bmp, 2, false, true, false, 5, "100011"},
        {filetype::Bmp, 6, false, false, false, 6, "100111"},
        {filetype::Tiff, 7, false, false, false, 6, "111111"},
        {filetype::Tiff, 1, false, true, false, 1, "111011"},
        {filetype::Tiff, 4, false, true, false, 4, "111111"},   // the current colour stays offered
        {filetype::Fax, 6, false, false, false, 1, "100000"},
        {filetype::Tiff, 3, true, false, false, 3, "000000"},
        {filetype::Tiff, 3, false, false, true, 3, "000000"},
    };
    for (const Case& c : cases) {
        ColorChoice choice = colorChoice(c.fileType, c.color, c.disabled, c.pal4Hidden, c.readOnly);
        EXPECT_EQ(choice.color, c.shown) << c.fileType << "/" << c.color;
        EXPECT_EQ(mask(choice.enabled), c.enabled) << c.fileType << "/" << c.color;
    }
    // reportedColor maps the kept colour to one the file type can report: Fax gives 1 for 5, Bmp
    // gives 7 for 6, and Tiff keeps 6.
    EXPECT_EQ(reportedColor(filetype::Fax, 5), 1);
    EXPECT_EQ(reportedColor(filetype::Bmp, 6), 7);
    EXPECT_EQ(reportedColor(filetype::Tiff, 6), 6);
}

TEST(SheetRules, CompressionsOfferedAndValidated)
{
    // Inputs to compressionList (file type, colour, requested type, first filling, options given),
    // then the expected entries, resulting type, whether the reversed tick is set, and the
    // selected index into entries.
    struct ListCase {
        int16_t fileType, color, type;
        bool first, given;
        std::vector<int16_t> entries;
        int16_t typeAfter;
        bool tick;
        int selected;
    };
    // The selection is the index of the resulting type in entries: type 5 in {1, 2, 3, 4, 5} is
    // index 4, and a fallback to 3 is index 2; a first filling without given options always falls
    // back to 3 and sets the tick.
    const ListCase lists[] = {
        {1, 1, 0, true, false, {1, 2, 3, 4, 5}, 3, true, 2},
        {1, 1, 5, true, false, {1, 2, 3, 4, 5}, 3, true, 2},    // first filling without options
        {1, 1, 5, false, true, {1, 2, 3, 4, 5}, 5, false, 4},
        {9, 1, 8, true, true, {1, 2, 3, 4, 5}, 8, false, 4},    // 8 selects the group 4 entry
        {1, 2, 6, false, true, {1, 9}, 1, false, 0},
        {1, 3, 6, false, true, {1, 9, 6}, 6, false, 2},
        {1, 7, 9, false, true, {1}, 1, false, 0},
        {1, 5, 9, false, true, {1, 9}, 9, false, 1},
        {6, 3, 6, false, true, {1, 6}, 6, false, 1},
        {8, 3, 9, false, true, {1, 9}, 9, false, 1},
        {3, 6, 9, false, true, {1}, 1, false, 0},
    };
    for (const ListCase& c : lists) {
        CompressionList list = compressionList(c.fileType, c.color, c.type, c.first, c.given);
        EXPECT_EQ(list.entries, c.entries) << c.fileType << "/" << c.color << "/" << c.type;
        EXPECT_EQ(list.type, c.typeAfter) << c.fileType << "/" << c.color << "/" << c.type;
        EXPECT_EQ(list.tickReversed, c.tick) << c.fileType << "/" << c.color << "/" << c.type;
        EXPECT_EQ(list.selected, c.selected) << c.fileType << "/" << c.color << "/" << c.type;
    }

    // Inputs to validatedCompType plus the expected type and whether it asks for reversal; for
    // example file type 1, colour 1, type 5 stays 5 with options colour 1 but becomes 3 with
    // reversal when the options colour is 0.
    struct ValidCase {
        int16_t fileType, color, type, optionsColor, result;
        bool reversed;
    };
    const ValidCase valid[] = {
        {1, 1, 5, 1, 5, false}, {1, 1, 5, 0, 3, true}, {1, 1, 6, 1, 3, true}, {1, 1, 0, 1, 3, true},
        {1, 2, 6, 0, 1, false}, {6, 2, 6, 0, 6, false}, {1, 3, 6, 0, 6, false}, {1, 6, 5, 0, 1, false},
        {1, 7, 9, 0, 1, false}, {9, 4, 9, 0, 9, false}, {1, 5, 6, 0, 1, false}, {1, 0, 5, 0, 5, false},
        {6, 1, 6, 1, 1, false}, {6, 3, 9, 0, 1, false}, {3, 1, 5, 1, 1, false},
    };
    for (const ValidCase& c : valid) {
        ValidatedType v = validatedCompType(c.fileType, c.color, c.type, c.optionsColor);
        EXPECT_EQ(v.type, c.result) << c.fileType << "/" << c.color << "/" << c.type;
        EXPECT_EQ(v.setReversed, c.reversed) << c.fileType << "/" << c.color << "/" << c.type;
    }

    // normalizedCompType stores 8 as 5, passes 0, 6 and 9 through, and turns 7, 10 and -1 into 1.
    const std::pair<int16_t, int16_t> normalized[] = {{8, 5}, {9, 9}, {0, 0}, {6, 6}, {7, 1}, {10, 1}, {-1, 1}};
    for (auto [given, stored] : normalized)
        EXPECT_EQ(normalizedCompType(given), stored) << given;
}

TEST(SheetRules, OptionBits)
{
    // Index 0 "Hoch", 1 "Mittel", 2 "Niedrig".
    EXPECT_EQ(jpegOption(2, 1), 0x2000);   // resolution "Niedrig", compression "Mittel"
    // Each valid pair of indices yields its own bit value; a negative index yields 0.
    EXPECT_EQ(jpegOption(0, 0), 0x40);
    EXPECT_EQ(jpegOption(2, 2), 0x4000);
    EXPECT_EQ(jpegOption(-1, 1), 0);
    // Round trip over all nine pairs: jpegLists must recover both indices even with kLeftToRight
    // ORed in, so that flag must not disturb decoding.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            int rr = -1, cc = -1;
            ASSERT_TRUE(jpegLists(jpegOption(r, c) | kLeftToRight, rr, cc));
            EXPECT_EQ(std::make_pair(rr, cc), std::make_pair(r, c));
        }
    }
    int r = -1, c = -1;
    // 26 carries no JPEG lists, so jpegLists reports failure.
    EXPECT_FALSE(jpegLists(26, r, c));
    EXPECT_EQ(optionsFromFileBits(0x900), 5);
    EXPECT_EQ(optionsFromFileBits(0x2200), 18);
}

TEST(SheetRules, SizesUnitsAndLocales)
{
    // Sizes are matched with a tolerance of 0.01 inch: 8.28 by 11.70 still gives 7, while 8.30 is
    // too far off and gives kCustomSize.
    EXPECT_EQ(matchSize(8.27, 11.69), 7);
    EXPECT_EQ(matchSize(8.30, 11.69), kCustomSize);
    EXPECT_EQ(matchSize(8.28, 11.70), 7);   // within 0.01 inch
    // Orientation counts: 17 by 11 and 11 by 17 are different entries.
    EXPECT_EQ(matchSize(17, 11), 2);
    EXPECT_EQ(matchSize(11, 17), 1);

    // The default comes from the country, not the language: en_US, pt_BR, es_MX and fr_CA give 0,
    // while de_DE, es_ES, en_GB and fr_FR give 7.
    const std::pair<const char*, int16_t> paper[] = {
        {"de_DE", 7}, {"en_US", 0}, {"pt_BR", 0}, {"es_MX", 0}, {"fr_CA", 0}, {"es_ES", 7}, {"en_GB", 7}, {"fr_FR", 7}};
    for (auto [name, size] : paper)
        EXPECT_EQ(defaultPageSize(QLocale(QString::fromLatin1(name))), size) << name;

    // Millimetres are inches times 25.4 with one decimal, 8.27 giving 210.058 and so "210.1";
    // pixels are inches times the resolution, 8.27 at 300 giving 2481; the given separator is
    // used, and false drops the unit.
    EXPECT_EQ(formatLength(8.27, Unit::Inch, 100, true, QLatin1Char(',')), "8,27 Zoll");
    EXPECT_EQ(formatLength(8.27, Unit::Millimeter, 100, true, QLatin1Char('.')), "210.1 mm");
    EXPECT_EQ(formatLength(8.27, Unit::Pixel, 300, true, QLatin1Char(',')), "2481 Pixel");
    EXPECT_EQ(formatLength(8.3, Unit::Inch, 100, false, QLatin1Char('.')), "8.30");
    // parseLength is the inverse: 210.1 mm over 25.4 is about 8.2717 inch, and 850 pixels at 100
    // dpi is 8.5 inch; empty text or a zero resolution gives an empty result.
    EXPECT_NEAR(*parseLength("210,1", Unit::Millimeter, 100, QLatin1Char(',')), 8.2717, 1e-4);
    EXPECT_NEAR(*parseLength("850", Unit::Pixel, 100, QLatin1Char('.')), 8.5, 1e-9);
    EXPECT_FALSE(parseLength("", Unit::Inch, 100, QLatin1Char('.')));
    EXPECT_FALSE(parseLength("850", Unit::Pixel, 0, QLatin1Char('.')));
    // Infinity converts to 0 pixels, while a huge finite length lands above kMaxPixels, where the
    // size check can reject it.
    EXPECT_EQ(toPixels(std::numeric_limits<double>::infinity(), 100), 0);
    EXPECT_GT(toPixels(1e300, 100), kMaxPixels);

    EXPECT_EQ(startUnit(QLocale("de_DE")), Unit::Millimeter);
    EXPECT_EQ(startUnit(QLocale("en_US")), Unit::Inch);
    EXPECT_EQ(startUnit(QLocale("en_GB")), Unit::Pixel);
    rememberUnit(Unit::Inch);   // a unit chosen in any sheet wins from then on
    EXPECT_EQ(startUnit(QLocale("de_DE")), Unit::Inch);
}

TEST(SheetRules, ChecksAndKeyFilter)
{
    // The range is 1 to 18,000 pixels inclusive, and the message differs when the value was
    // converted from another unit.
    EXPECT_EQ(sizeProblem(0, Unit::Pixel), QString("Wert liegt nicht zwischen 1 und 18.000 Pixel."));
    EXPECT_EQ(sizeProblem(18001, Unit::Millimeter), QString("Wertkonvertierung liegt nicht zwischen 1 und 18.000 Pixel."));
    EXPECT_FALSE(sizeProblem(1, Unit::Inch));
    EXPECT_FALSE(sizeProblem(18000, Unit::Pixel));
    // Resolution must lie within 20 to 1200 dpi inclusive.
    EXPECT_EQ(resolutionProblem(19), QString("Auflösungswert liegt nicht zwischen 20 und 1200 dpi."));
    EXPECT_TRUE(resolutionProblem(1201));
    EXPECT_FALSE(resolutionProblem(20));
    EXPECT_FALSE(resolutionProblem(1200));
    // A preset matches only when both resolutions equal its value.
    EXPECT_EQ(resolutionPreset(200, 200), 2);
    EXPECT_EQ(resolutionPreset(200, 300), kCustomResolution);

    const QChar comma(','), point('.');
    // Digits, backspace and tab always pass; the locale's decimal separator passes only when the
    // second argument is true, while the other separator, a minus sign and letters never pass.
    EXPECT_TRUE(acceptsCharacter('7', false, comma));
    EXPECT_TRUE(acceptsCharacter('\b', false, comma));
    EXPECT_TRUE(acceptsCharacter('\t', false, comma));
    EXPECT_TRUE(acceptsCharacter(',', true, comma));
    EXPECT_FALSE(acceptsCharacter(',', false, comma));
    EXPECT_FALSE(acceptsCharacter('.', true, comma));
    EXPECT_FALSE(acceptsCharacter('-', true, point));
    EXPECT_FALSE(acceptsCharacter('a', true, point));
}

namespace {

// Writes a 16 by 4 pixel, 1-bit, min-is-white image in one strip with the given compression; each
// scanline is two bytes, 8 pixels per byte, and the Group 3 options tag is written only for Group
// 3.
void writeBilevelTiff(const QString& path, uint16_t compression, uint32_t group3Options)
{
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    // A fatal assertion in a void helper returns only from the helper, so the test goes on and
    // then fails its read check.
    ASSERT_TRUE(tif);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 16);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 4);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    if (compression == COMPRESSION_CCITTFAX3)
        TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, group3Options);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4);
    uint8_t row[2] = {0xF0, 0x0F};
    for (uint32_t y = 0; y < 4; ++y)
        TIFFWriteScanline(tif, row, y, 0);
    TIFFClose(tif);
}

} // namespace

TEST(SheetRules, ReadsTheCompressionOfAnImageFile)
{
    testing_support::TempDir tmp;
    // The libtiff compression and Group 3 options written, then the type readFileCompression
    // should report and the options optionsFromFileBits should derive from the bits read.
    struct Case {
        uint16_t compression;
        uint32_t group3;
        int16_t type;
        int32_t options;
    };
    const Case cases[] = {
        {COMPRESSION_CCITTFAX4, 0, 5, 18},      // with bit 8 from the page: the 26 the save commands use
        {COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS, 2, 23},
        {COMPRESSION_CCITTFAX3, 0, 2, 17},
        {COMPRESSION_CCITTRLE, 0, 3, 18},
        {COMPRESSION_PACKBITS, 0, 4, 0},
        {COMPRESSION_LZW, 0, 9, 0},
        {COMPRESSION_NONE, 0, 1, 0},
    };
    // A counter gives every case its own file, so no case can read another's page.
    int n = 0;
    for (const Case& c : cases) {
        QString path = tmp.file(QString("page%1.tif").arg(n++));
        writeBilevelTiff(path, c.compression, c.group3);
        auto read = readFileCompression(path);
        ASSERT_TRUE(read) << c.compression;
        EXPECT_EQ(read->type, c.type) << c.compression;
        EXPECT_EQ(optionsFromFileBits(read->fileBits), c.options) << c.compression;
    }
    // A text file named .tif and a file that does not exist must both give an empty result rather
    // than a compression.
    QFile text(tmp.file("note.tif"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("kein Bild");
    text.close();
    EXPECT_FALSE(readFileCompression(tmp.file("note.tif")));
    EXPECT_FALSE(readFileCompression(tmp.file("fehlt.tif")));
}
