// "&Formatierung": the switches that steer the layout, the confidence threshold, and the symbols.
// A switch takes effect at once and, unless the user wants to keep changed text, lays the last
// recognition out again without asking the engine.
#include "ocr/frmOCR.h"
#include "platform/prompt/Prompt.h"
#include "platform/richtext/RichTextBox.h"

#include <QAction>
#include <charconv>

namespace ocr {

bool frmOCR::confirmDiscard()
{
    if (RTF0->text().isEmpty() || !appendMode_)
        return false;
    return prompt::current().message(this, QStringLiteral("Änderungen gehen verloren! Fortsetzen?"),
                                     prompt::Buttons::YesNo, prompt::Icon::Warning) == prompt::Answer::No;
}

void frmOCR::relayout()
{
    appendMode_ = false;
    layOut();
}

// The toggles run when their entry was triggered: the entry has inverted its check mark already.
void frmOCR::toggleSetting(const char* entryName, bool LayoutSettings::*field, bool inverse)
{
    settings_.*field = action(QString::fromLatin1(entryName))->isChecked() != inverse;
    if (!confirmDiscard())
        relayout();
}

void frmOCR::toggleLeftMargin()
{
    toggleSetting("mnuRand", &LayoutSettings::LeftMargin);
}

// The mark shows that blank lines are allowed: the setting holds the opposite.
void frmOCR::toggleBlankLines()
{
    toggleSetting("mnuZeilen", &LayoutSettings::CollapseY, true);
}

void frmOCR::toggleParagraphs()
{
    toggleSetting("mnuAbsatz", &LayoutSettings::Absatz);
}

void frmOCR::toggleBrackets()
{
    toggleSetting("mnuKlammern", &LayoutSettings::Klammern);
}

void frmOCR::toggleNumberWords()
{
    toggleSetting("mnuZahlwort", &LayoutSettings::Zahlwort);
}

void frmOCR::toggleLexicon()
{
    settings_.Lexikon = action(QStringLiteral("mnuLex"))->isChecked();
    // The lexicon takes effect at the next layout.
    if (!confirmDiscard())
        appendMode_ = false;
}

void frmOCR::characterMode()
{
    settings_.Format = false;
    showChecks();
    if (!confirmDiscard())
        relayout();
}

void frmOCR::wordMode()
{
    settings_.Format = true;
    showChecks();
    if (!confirmDiscard())
        relayout();
}

QString frmOCR::thresholdCaption() const
{
    float percent = settings_.Schwelle * 100.0f;
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, percent);
    QString number = ec == std::errc() ? QString::fromLatin1(buf, end - buf) : QString::number(double(percent));
    // A German decimal comma.
    number.replace(u'.', u',');
    return QStringLiteral("&Schwellenwert für Fehleranzeige ") + number + u'%';
}

void frmOCR::askThreshold()
{
    std::optional<QString> answer =
        prompt::current().input(this, QStringLiteral("Minimale Erkennungswahrscheinlichkeit in % eingeben"),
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
            settings_.Schwelle = percent / 100.0f;
    }
    action(QStringLiteral("mnuSchwelle"))->setText(thresholdCaption());
    if (!confirmDiscard())
        relayout();
}

void frmOCR::insertSymbol(QChar symbol)
{
    RTF0->setSelText(QString(symbol));
}

} // namespace ocr
