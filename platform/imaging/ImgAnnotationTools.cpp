/*
 * Maps the viewer's tool numbers to annotation kinds and keeps each drawing tool's properties in
 * the per-user settings, one section per tool number. toolProperties starts from built-in defaults
 * for each tool and overrides them with stored values, kept inside allowed ranges.
 * editToolProperties shows these in a dialog, and saveToolProperties writes back only the
 * properties the tool offers. styledAnnotation turns them into a new annotation for the annotation
 * layer.
 */
#include "platform/imaging/ImgAnnotationTools.h"
#include "platform/profile/SettingsStore.h"

#include <QDate>
#include <QFont>

namespace imaging {

namespace {

// The application name under which every tool's section is stored.
const QString kApplication = QStringLiteral("Folianta");

// One section per tool number: tool 3 is kept under "Anmerkungswerkzeug 3".
QString sectionOf(int16_t t)
{
    return QStringLiteral("Anmerkungswerkzeug %1").arg(t);
}

// A tool's built-in title and colour, and the properties its dialog offers.
struct Defaults {
    const char* title;
    QColor colour;
    bool lineWidth, font, transparency, stamp, note;
};

Defaults defaultsOf(int16_t t)
{
    switch (t) {
    case tool::FreeHand: return {"Freihandlinie", Qt::red, true, false, false, false, false};
    case tool::Highlighter: return {"Textmarker", Qt::yellow, false, false, true, false, false};
    case tool::Line: return {"Gerade Linie", Qt::blue, true, false, false, false, false};
    case tool::HollowRect: return {"Rahmen", Qt::red, true, false, false, false, false};
    case tool::FilledRect: return {"Fläche", Qt::black, false, false, false, false, false};
    case tool::Text: return {"Text", Qt::black, false, true, false, false, false};
    case tool::Note: return {"Notiz", Qt::black, false, true, false, false, true};
    case tool::TextFromFile: return {"Text aus Datei", Qt::black, false, true, false, false, false};
    case tool::Stamp: return {"Stempel", Qt::red, false, true, false, true, false};
    // Any number that is no drawing tool gets an empty title, black and no properties.
    default: return {"", Qt::black, false, false, false, false, false};
    }
}

QColor colourSetting(int16_t t, const QString& key, const QColor& fallback)
{
    // A stored value QColor cannot read as a colour gives the default.
    const QColor c(profile::getSetting(kApplication, sectionOf(t), key));
    return c.isValid() ? c : fallback;
}

int numberSetting(int16_t t, const QString& key, int fallback, int low, int high)
{
    bool ok = false;
    const int v = profile::getSetting(kApplication, sectionOf(t), key).toInt(&ok);
    // A stored number is clamped into range and a value that is no number gives the default: a
    // line width of 300 becomes 200, "abc" becomes 6.
    return ok ? std::clamp(v, low, high) : fallback;
}

} // namespace

int16_t toolOfDialog(int16_t dialogNumber)
{
    // Dialog numbers 1 to 9 become tools 2 to 10, so dialog 9 is the stamp; any other gives
    // tool::None.
    return dialogNumber >= 1 && dialogNumber <= 9 ? int16_t(dialogNumber + 1) : tool::None;
}

bool drawsAnnotations(int16_t t)
{
    // Tools 2 to 10, free-hand through stamp; None and the pointer draw nothing.
    return t >= tool::FreeHand && t <= tool::Stamp;
}

AnnotationKind kindOfTool(int16_t t)
{
    switch (t) {
    case tool::Highlighter: return AnnotationKind::Highlighter;
    case tool::Line: return AnnotationKind::Line;
    case tool::HollowRect: return AnnotationKind::HollowRect;
    case tool::FilledRect: return AnnotationKind::FilledRect;
    case tool::Text: return AnnotationKind::Text;
    case tool::Note: return AnnotationKind::Note;
    case tool::TextFromFile: return AnnotationKind::TextFromFile;
    case tool::Stamp: return AnnotationKind::Stamp;
    // Free-hand, and any number without a kind of its own, draws free-hand.
    default: return AnnotationKind::FreeHand;
    }
}

prompt::ToolProperties toolProperties(int16_t t)
{
    const Defaults d = defaultsOf(t);
    prompt::ToolProperties p;
    p.title = QString::fromUtf8(d.title);
    p.hasLineWidth = d.lineWidth;
    p.hasFont = d.font;
    p.hasTransparency = d.transparency;
    p.hasStamp = d.stamp;
    p.hasNote = d.note;
    p.colour = colourSetting(t, QStringLiteral("Farbe"), d.colour);
    // Line width 1 to 200, default 6; transparency below is 0 to 95 percent, default 50.
    p.lineWidth = numberSetting(t, QStringLiteral("Linienbreite"), 6, 1, 200);
    p.font = profile::getSetting(kApplication, sectionOf(t), QStringLiteral("Schrift"),
                                 QFont(QStringLiteral("DejaVu Sans"), t == tool::Stamp ? 20 : 12).toString());
    p.transparency = numberSetting(t, QStringLiteral("Transparenz"), 50, 0, 95);
    p.stampText = profile::getSetting(kApplication, sectionOf(t), QStringLiteral("Stempeltext"),
                                      QStringLiteral("GEPRÜFT"));
    // The date choice is stored as 1 or 0; a stored number is clamped to that range, so 5 counts
    // as 1.
    p.stampDate = numberSetting(t, QStringLiteral("Datum"), 1, 0, 1) == 1;
    p.noteBackground = colourSetting(t, QStringLiteral("Notizfarbe"), QColor(255, 255, 160));
    return p;
}

void saveToolProperties(int16_t t, const prompt::ToolProperties& p)
{
    const QString section = sectionOf(t);
    auto put = [&](const char* key, const QString& value) {
        profile::saveSetting(kApplication, section, QString::fromLatin1(key), value);
    };
    // The colour is written for every tool, the other properties only when the tool's dialog
    // offers them, so defaults of properties a tool lacks never reach the store.
    put("Farbe", p.colour.name());
    if (p.hasLineWidth)
        put("Linienbreite", QString::number(p.lineWidth));
    if (p.hasFont)
        put("Schrift", p.font);
    if (p.hasTransparency)
        put("Transparenz", QString::number(p.transparency));
    if (p.hasStamp) {
        put("Stempeltext", p.stampText);
        put("Datum", p.stampDate ? QStringLiteral("1") : QStringLiteral("0"));
    }
    if (p.hasNote)
        put("Notizfarbe", p.noteBackground.name());
}

bool editToolProperties(QWidget* parent, int16_t t)
{
    // Pointer and None have no dialog and give false, as Cancel does.
    if (!drawsAnnotations(t))
        return false;
    prompt::ToolProperties p = toolProperties(t);
    if (!prompt::current().toolProperties(parent, p))
        return false;
    saveToolProperties(t, p);
    return true;
}

Annotation styledAnnotation(int16_t t)
{
    const prompt::ToolProperties p = toolProperties(t);
    Annotation a;
    a.kind = kindOfTool(t);
    a.colour = p.colour;
    if (t == tool::Highlighter)
        a.colour.setAlpha(int(std::lround(255 * (100 - p.transparency) / 100.0)));
    // Tools without a line width draw with 2 pixels.
    a.lineWidth = p.hasLineWidth ? p.lineWidth : 2;
    a.font = p.hasFont ? p.font : QString();
    a.background = p.noteBackground;
    // The stamp's text is fixed when drawing starts, with the day's date as day.month.year
    // appended when chosen.
    if (t == tool::Stamp)
        a.text = p.stampDate ? p.stampText + QLatin1Char(' ') + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))
                             : p.stampText;
    return a;
}

} // namespace imaging
