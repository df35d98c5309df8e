// The button bar and the "&Datei", "&OCR Optionen", "&Zeichensatz ..." and "&Hilfe" commands of
// the recognition window: new and appended runs, copying, hiding, closing, saving the text, the
// text box's font, the engine's options and the manual.
#include "ocr/frmOCR.h"
#include "ocr/LanguageChoice.h"
#include "ocr/RecognitionRun.h"
#include "ocr/frmProcessOptions.h"
#include "platform/prompt/AboutDialog.h"
#include "platform/prompt/Prompt.h"
#include "platform/richtext/RichTextBox.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace ocr {

// While a run waits for the engine, neither button may change append mode under it.
void frmOCR::newRun()
{
    if (recognitionRunning() || confirmDiscard())
        return;
    appendMode_ = false;
    runOnActiveDocument();
}

void frmOCR::appendRun()
{
    if (recognitionRunning())
        return;
    QPointer<frmOCR> self(this);
    appendMode_ = true;
    runOnActiveDocument();
    if (self)
        RTF0->setSelStart(int(RTF0->text().size()));
}

void frmOCR::copyText()
{
    if (RTF0->selLength() == 0) {
        RTF0->setSelStart(0);
        RTF0->setSelLength(int(RTF0->text().size()));
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(RTF0->selText());
}

void frmOCR::hideText()
{
    appendMode_ = true;
    hide();
}

void frmOCR::closeText()
{
    copyText();
    appendMode_ = false;
    close();
}

void frmOCR::saveText()
{
    prompt::FileRequest request;
    request.save = true;
    request.title = QStringLiteral("Text speichern");
    request.filters = {QStringLiteral("Textformate (*.txt)")};
    request.patterns = {QStringLiteral("*.txt")};
    request.directory = resultsPath_;
    prompt::FileAnswer answer = prompt::current().file(this, request);
    if (!answer.accepted || answer.path.isEmpty())
        return;
    QString path = answer.path;
    // A name typed without an ending is meant as a text file, as the dialog's only filter says.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".txt");
    const QString fileTitle = QFileInfo(path).fileName();
    if (QFileInfo::exists(path) &&
        prompt::current().message(this,
                                  QStringLiteral("Die Datei „%1“ ist bereits vorhanden. Ersetzen?").arg(fileTitle),
                                  prompt::Buttons::YesNo, prompt::Icon::Warning) != prompt::Answer::Yes)
        return;
    if (!RTF0->saveFile(path)) {
        prompt::current().message(this, QStringLiteral("Der Text konnte nicht in „%1“ gespeichert werden.").arg(path),
                                  prompt::Buttons::Ok, prompt::Icon::Critical);
        return;
    }
    resultsPath_ = path.left(path.size() - fileTitle.size());
}

void frmOCR::chooseFont()
{
    const QFont current = RTF0->font();
    std::optional<QFont> chosen = prompt::current().font(this, current);
    if (!chosen)
        return;
    if (chosen->family() == current.family() && chosen->bold() == current.bold() &&
        chosen->italic() == current.italic() && chosen->pointSizeF() == current.pointSizeF())
        return;
    // The text keeps its layout; measuring takes the new font with the next recognition.
    QFont f = current;
    f.setFamily(chosen->family());
    f.setBold(chosen->bold());
    f.setItalic(chosen->italic());
    if (chosen->pointSizeF() > 0)
        f.setPointSizeF(chosen->pointSizeF());
    RTF0->setFont(f);
}

void frmOCR::processOptions()
{
    working_ = configured_;
    // A child of this window stays above it, as this window stays above the others.
    frmProcessOptions dialog(working_, this);
    dialog.setLanguages(keptLanguages());
    dialog.exec();
    if (dialog.result() != 1)
        return;
    configured_ = working_;
    // None ticked reads as German, as the engine does by default.
    const QStringList languages = dialog.languages();
    keepLanguages(languages.isEmpty() ? QStringList{QStringLiteral("deu")} : languages);
    applyKeptLanguages(this);
}

// The manual: with the installed documents, or in the build tree's shared data folder.
static QString manualFile()
{
    const QString program = QCoreApplication::applicationDirPath();
    const QString candidates[] = {program + QStringLiteral("/" FOLIANTA_MANUAL_FROM_PROGRAM),
                                  program + QStringLiteral("/../share/folianta/Texterkennung.html")};
    for (const QString& c : candidates)
        if (QFileInfo(c).isFile())
            return QDir::cleanPath(c);
    return QDir::cleanPath(candidates[1]);
}

void frmOCR::helpTopics()
{
    const QString manual = manualFile();
    QString failure;
    if (!QFileInfo(manual).isFile())
        failure = QStringLiteral("Die Hilfedatei „%1“ wurde nicht gefunden.").arg(manual);
    else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(manual)))
        failure = QStringLiteral("Die Hilfedatei „%1“ konnte nicht geöffnet werden.").arg(manual);
    if (!failure.isEmpty())
        prompt::current().message(this, failure, prompt::Buttons::Ok, prompt::Icon::Warning);
}

void frmOCR::helpAbout()
{
    prompt::showAboutDialog(this);
}

} // namespace ocr
