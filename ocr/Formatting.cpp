// "&Formatierung": the switches that steer the layout, the confidence threshold, and the symbols.
// A switch takes effect at once and, unless the user wants to keep changed text, lays the last
// recognition out again without asking the engine.
#include "ocr/Formatting.h"
#include "ocr/frmOCR.h"
#include "platform/prompt/Prompt.h"
#include "platform/richtext/RichTextBox.h"

#include <QAction>
#include <charconv>

namespace ocr {

Formatting::Formatting(frmOCR& window) : QObject(&window), w_(window) {}

// The toggles run when their entry was triggered: the entry has inverted its check mark already.
void Formatting::toggleSetting(const char* entryName, bool LayoutSettings::*field, bool inverse)
{
    w_.settings().*field = w_.action(QString::fromLatin1(entryName))->isChecked() != inverse;
    if (!w_.confirmDiscard())
        w_.relayout();
}

void Formatting::toggleLeftMargin()
{
    toggleSetting("mnuRand", &LayoutSettings::LeftMargin);
}

// The mark shows that blank lines are allowed: the setting holds the opposite.
void Formatting::toggleBlankLines()
{
    toggleSetting("mnuZeilen", &LayoutSettings::CollapseY, true);
}

void Formatting::toggleParagraphs()
{
    toggleSetting("mnuAbsatz", &LayoutSettings::Absatz);
}

void Formatting::toggleBrackets()
{
    toggleSetting("mnuKlammern", &LayoutSettings::Klammern);
}

void Formatting::toggleNumberWords()
{
    toggleSetting("mnuZahlwort", &LayoutSettings::Zahlwort);
}

void Formatting::toggleLexicon()
{
    w_.settings().Lexikon = w_.action(QStringLiteral("mnuLex"))->isChecked();
    // The lexicon takes effect at the next layout.
    if (!w_.confirmDiscard())
        w_.setAppendMode(false);
}

void Formatting::characterMode()
{
    w_.settings().Format = false;
    w_.showChecks();
    if (!w_.confirmDiscard())
        w_.relayout();
}

void Formatting::wordMode()
{
    w_.settings().Format = true;
    w_.showChecks();
    if (!w_.confirmDiscard())
        w_.relayout();
}

QString Formatting::thresholdCaption() const
{
    float percent = w_.settings().Schwelle * 100.0f;
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, percent);
    QString number = ec == std::errc() ? QString::fromLatin1(buf, end - buf) : QString::number(double(percent));
    // A German decimal comma.
    number.replace(u'.', u',');
    return QStringLiteral("&Schwellenwert für Fehleranzeige ") + number + u'%';
}

void Formatting::askThreshold()
{
    std::optional<QString> answer =
        prompt::current().input(&w_, QStringLiteral("Minimale Erkennungswahrscheinlichkeit in % eingeben"),
                                QStringLiteral("Schwellenwert für Fehleranzeige"), QString());
    if (!answer)
        return;
    if (!answer->trimmed().isEmpty()) {
        QString typed = answer->trimmed();
        typed.replace(u',', u'.');
        bool ok = false;
        float percent = typed.toFloat(&ok);
        // Something that is no number leaves the threshold as it was.
        if (ok)
            w_.settings().Schwelle = percent / 100.0f;
    }
    w_.action(QStringLiteral("mnuSchwelle"))->setText(thresholdCaption());
    if (!w_.confirmDiscard())
        w_.relayout();
}

void Formatting::insertSymbol(QChar symbol)
{
    w_.RTF0->setSelText(QString(symbol));
}

} // namespace ocr
