// The recognition window's settings in the per-user store: placement, folders, the text box's
// font, the layout settings and the engine's options. A value that cannot be read keeps the field.
#include "ocr/StoredSettings.h"
#include "platform/profile/SettingsStore.h"

#include <charconv>

namespace ocr {
namespace {

QString get(const QString& section, const QString& key, const QString& fallback)
{
    return profile::getSetting(kSettingsApplication, section, key, fallback);
}

void put(const QString& section, const QString& key, const QString& value)
{
    profile::saveSetting(kSettingsApplication, section, key, value);
}

// Booleans are written as "True" and "False", which the bool reader accepts in any case.
QString text(bool b)
{
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

// std::to_chars writes the shortest text that reads back to the same float and uses no locale's
// comma, so 0.8f is stored as "0.8"; QString::number is only the fallback when the buffer is too
// small.
QString text(float f)
{
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
    return ec == std::errc() ? QString::fromLatin1(buf, end - buf) : QString::number(double(f));
}

// Accepts "True" or "False" in any case, or a number where anything but zero is true: "-1" reads
// true and "0" reads false. Other text, an empty value included, leaves field unchanged.
void read(const QString& value, bool& field)
{
    QString v = value.trimmed();
    if (v.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0)
        field = true;
    else if (v.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0)
        field = false;
    else {
        bool ok = false;
        double d = v.toDouble(&ok);
        if (ok)
            field = d != 0;
    }
}

void read(const QString& value, float& field)
{
    QString v = value.trimmed();
    // Written with a point; a comma as typed on German systems reads as well.
    v.replace(u',', u'.');
    bool ok = false;
    float f = v.toFloat(&ok);
    if (ok)
        field = f;
}

// Only a whole number after trimming is taken; "12.5" or an empty value keeps field.
void read(const QString& value, int& field)
{
    bool ok = false;
    int i = value.trimmed().toInt(&ok);
    if (ok)
        field = i;
}

// The engine's 16-bit booleans: true is -1.
void read(const QString& value, int16_t& field)
{
    // Starting from the field's own truth makes an unreadable value keep it, while any readable
    // one is normalised to TOCRTRUE or TOCRFALSE.
    bool b = field != 0;
    read(value, b);
    field = b ? TOCRTRUE : TOCRFALSE;
}

// The engine's option switches and their keys.
struct OptionKey {
    const char* key;
    int16_t TOCRPROCESSOPTIONS::*field;
};
// Each key names one option switch through a member pointer, so reading and writing walk the same
// list.
constexpr OptionKey kOptionKeys[] = {
    {"CharacterRejectOff", &TOCRPROCESSOPTIONS::CharacterRejectOff},
    {"DeshadeOff", &TOCRPROCESSOPTIONS::DeshadeOff},
    {"DeskewOff", &TOCRPROCESSOPTIONS::DeskewOff},
    {"InvertOff", &TOCRPROCESSOPTIONS::InvertOff},
    {"InvertWholePage", &TOCRPROCESSOPTIONS::InvertWholePage},
    {"LexOff", &TOCRPROCESSOPTIONS::LexOff},
    {"LineRejectOff", &TOCRPROCESSOPTIONS::LineRejectOff},
    {"LineRemoveOff", &TOCRPROCESSOPTIONS::LineRemoveOff},
    {"MergeBreakOff", &TOCRPROCESSOPTIONS::MergeBreakOff},
    {"NoiseRemoveOff", &TOCRPROCESSOPTIONS::NoiseRemoveOff},
    {"SectioningOn", &TOCRPROCESSOPTIONS::SectioningOn},
};

// The layout settings that are stored as they are.
struct LayoutKey {
    const char* key;
    bool LayoutSettings::*field;
};
// CollapseY is left out because it is stored inverted.
constexpr LayoutKey kLayoutKeys[] = {
    {"Format", &LayoutSettings::Format},     {"LeftMargin", &LayoutSettings::LeftMargin},
    {"Absatz", &LayoutSettings::Absatz},     {"Klammern", &LayoutSettings::Klammern},
    {"Zahlwort", &LayoutSettings::Zahlwort}, {"Lexikon", &LayoutSettings::Lexikon},
};

const QString kWindow = QStringLiteral("Window");
const QString kSource = QStringLiteral("Source");
const QString kResults = QStringLiteral("Results");
const QString kOcr = QStringLiteral("OCR");

} // namespace

const QString kSettingsApplication = QStringLiteral("Skrivola1.1");

StoredSettings readStoredSettings(const StoredSettings& current)
{
    StoredSettings s = current;
    // The state falls back to "0" rather than to current's state, so a store without one opens the
    // window normal.
    read(get(kWindow, QStringLiteral("State"), QStringLiteral("0")), s.state);
    read(get(kWindow, QStringLiteral("Left"), QString::number(s.left)), s.left);
    read(get(kWindow, QStringLiteral("Top"), QString::number(s.top)), s.top);
    read(get(kWindow, QStringLiteral("Width"), QString::number(s.width)), s.width);
    read(get(kWindow, QStringLiteral("Height"), QString::number(s.height)), s.height);

    s.sourcePath = get(kSource, QStringLiteral("Path"), QString());
    // With no results folder stored, it starts as the source folder.
    s.resultsPath = get(kResults, QStringLiteral("Path"), s.sourcePath);

    QFont& f = s.font;
    f.setFamily(get(kResults, QStringLiteral("FontName"), f.family()));
    float size = float(f.pointSizeF());
    read(get(kResults, QStringLiteral("FontSize"), text(size)), size);
    // A size of zero or below, such as the -1 of a font sized in pixels, leaves the font's size
    // alone.
    if (size > 0)
        f.setPointSizeF(size);
    bool italic = f.italic(), bold = f.bold();
    read(get(kResults, QStringLiteral("FontItalic"), text(italic)), italic);
    read(get(kResults, QStringLiteral("FontBold"), text(bold)), bold);
    f.setItalic(italic);
    f.setBold(bold);

    for (const LayoutKey& k : kLayoutKeys)
        read(get(kResults, QString::fromLatin1(k.key), QStringLiteral("True")), s.layout.*k.field);
    bool blankLines = true;
    // The key CollapseY holds the opposite of the field: a stored "True" means blank lines are
    // wanted, so CollapseY becomes false.
    read(get(kResults, QStringLiteral("CollapseY"), QStringLiteral("True")), blankLines);
    s.layout.CollapseY = !blankLines;
    read(get(kResults, QStringLiteral("MinXSpaceFac"), QStringLiteral("1.6")), s.layout.MinXSpaceFac);
    read(get(kResults, QStringLiteral("MinYSpaceFac"), QStringLiteral("1.5")), s.layout.MinYSpaceFac);
    read(get(kResults, QStringLiteral("Schwelle"), QStringLiteral("0.8")), s.layout.Schwelle);

    TOCRPROCESSOPTIONS& o = s.options;
    for (const OptionKey& k : kOptionKeys)
        read(get(kOcr, QString::fromLatin1(k.key), text(o.*k.field != 0)), o.*k.field);
    int orientation = o.Orientation;
    read(get(kOcr, QStringLiteral("Orientation"), QString::number(orientation)), orientation);
    // Values outside 0 to 255 do not fit the byte and are ignored: 300 keeps the current
    // orientation.
    if (orientation >= 0 && orientation <= 255)
        o.Orientation = uint8_t(orientation);
    // Position i of the string stands for character code i, and only "1" and "0" change an entry.
    // For example, "0010" sets code 2 to TOCRTRUE and codes 0, 1 and 3 to TOCRFALSE, and leaves
    // codes 4 to 255 as they were.
    QString disabled = get(kOcr, QStringLiteral("DisableCharacter"), QString()).left(256);
    for (qsizetype code = 0; code < disabled.size(); ++code) {
        if (disabled[code] == u'1')
            o.DisableCharacter[code] = TOCRTRUE;
        else if (disabled[code] == u'0')
            o.DisableCharacter[code] = TOCRFALSE;
    }
    return s;
}

void writeStoredSettings(const StoredSettings& s, bool placementKept)
{
    // A maximised window stores its state even when its placement is not kept; any other state
    // without kept placement writes nothing here, so the state stored before stays.
    if (s.state == kStateMaximised || placementKept)
        put(kWindow, QStringLiteral("State"), QString::number(s.state));
    // Placement is written only for a normal window, so a maximised one keeps the normal size
    // stored before.
    if (placementKept) {
        put(kWindow, QStringLiteral("Left"), QString::number(s.left));
        put(kWindow, QStringLiteral("Top"), QString::number(s.top));
        put(kWindow, QStringLiteral("Width"), QString::number(s.width));
        put(kWindow, QStringLiteral("Height"), QString::number(s.height));
    }
    put(kSource, QStringLiteral("Path"), s.sourcePath);
    put(kResults, QStringLiteral("Path"), s.resultsPath);
    const QFont& f = s.font;
    put(kResults, QStringLiteral("FontName"), f.family());
    put(kResults, QStringLiteral("FontSize"), text(float(f.pointSizeF())));
    put(kResults, QStringLiteral("FontItalic"), text(f.italic()));
    put(kResults, QStringLiteral("FontBold"), text(f.bold()));
    for (const LayoutKey& k : kLayoutKeys)
        put(kResults, QString::fromLatin1(k.key), text(s.layout.*k.field));
    // Inverted again on writing, matching the read.
    put(kResults, QStringLiteral("CollapseY"), text(!s.layout.CollapseY));
    put(kResults, QStringLiteral("MinXSpaceFac"), text(s.layout.MinXSpaceFac));
    put(kResults, QStringLiteral("MinYSpaceFac"), text(s.layout.MinYSpaceFac));
    put(kResults, QStringLiteral("Schwelle"), text(s.layout.Schwelle));

    const TOCRPROCESSOPTIONS& o = s.options;
    for (const OptionKey& k : kOptionKeys)
        put(kOcr, QString::fromLatin1(k.key), text(o.*k.field != 0));
    put(kOcr, QStringLiteral("Orientation"), QString::number(o.Orientation));
    // Always 256 characters, one per code, with "1" where the engine's flag is nonzero.
    QString disabled(256, u'0');
    for (int code = 0; code < 256; ++code)
        if (o.DisableCharacter[code])
            disabled[code] = u'1';
    put(kOcr, QStringLiteral("DisableCharacter"), disabled);
}

} // namespace ocr
