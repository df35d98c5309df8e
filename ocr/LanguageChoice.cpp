/*
 * Keeps the recognition languages as one string of codes joined by "+" in the OCR section of the
 * recognition window's settings, and hands them to the engine. keptLanguages reads that string
 * back trimmed and without repeats, and keepLanguages writes a list as given. applyLanguages
 * splits a list into installed and missing codes before setting the engine. applyKeptLanguages
 * chains reading and applying, and shows any message through the prompt.
 */
#include "ocr/LanguageChoice.h"
#include "ocr/frmOCR.h"
#include "platform/ocrengine/RecognitionLanguages.h"
#include "platform/profile/SettingsStore.h"
#include "platform/prompt/Prompt.h"

namespace ocr {
namespace {

const QString kSection = QStringLiteral("OCR");
const QString kKey = QStringLiteral("Sprachen");
const QString kGerman = QStringLiteral("deu");

} // namespace

QString languageName(const QString& code)
{
    // Looked up linearly; both "frk" and "deu_latf" show as "Fraktur".
    static const std::pair<const char*, const char*> names[] = {
        {"deu", "Deutsch"}, {"eng", "Englisch"}, {"fra", "Französisch"}, {"frk", "Fraktur"}, {"lat", "Latein"},
        {"ita", "Italienisch"}, {"spa", "Spanisch"}, {"nld", "Niederländisch"}, {"deu_latf", "Fraktur"},
    };
    for (const auto& [c, name] : names)
        if (code == QLatin1String(c))
            return QString::fromUtf8(name);
    return code;
}

QStringList keptLanguages()
{
    QStringList kept;
    // Each piece is trimmed and repeats are dropped: a stored "deu + eng+deu" gives deu, eng, and
    // an empty or all-blank string gives German alone.
    for (const QString& code : profile::getSetting(frmOCR::kApplication, kSection, kKey, kGerman).split(u'+'))
        if (!code.trimmed().isEmpty() && !kept.contains(code.trimmed()))
            kept << code.trimmed();
    return kept.isEmpty() ? QStringList{kGerman} : kept;
}

void keepLanguages(const QStringList& languages)
{
    profile::saveSetting(frmOCR::kApplication, kSection, kKey, languages.join(u'+'));
}

bool applyLanguages(const QStringList& languages, QString& message)
{
    message.clear();
    const QStringList installed = ocrengine::installedLanguages();
    QStringList usable, missing;
    for (const QString& code : languages)
        (installed.contains(code) ? usable : missing) << code;
    if (usable.isEmpty())
        usable << kGerman;
    if (!missing.isEmpty()) {
        QStringList named;
        for (const QString& code : missing)
            named << QStringLiteral("„%1“").arg(code);
        // For deu and xyz with only deu installed this reads: Die Erkennungssprache „xyz“ ist
        // nicht installiert; erkannt wird mit deu.
        message = (missing.size() == 1 ? QStringLiteral("Die Erkennungssprache %1 ist nicht installiert")
                                       : QStringLiteral("Die Erkennungssprachen %1 sind nicht installiert"))
                      .arg(named.join(QStringLiteral(", ")))
                  + QStringLiteral("; erkannt wird mit %1.").arg(usable.join(QStringLiteral(", ")));
    }
    const int32_t status = TOCRSetLanguages(usable.join(u'+').toUtf8().constData());
    if (status == TOCR_OK)
        return true;
    // A failure replaces the note on missing languages, so only the engine's refusal is told.
    message = status == TOCRERR_NOWORKER
                  ? QStringLiteral("Die Erkennungssprachen können nicht eingestellt werden: das Programm der "
                                   "Texterkennung lässt sich nicht starten.")
                  : QStringLiteral("Die Erkennungssprachen %1 können nicht eingestellt werden (Fehler %2).")
                        .arg(usable.join(QStringLiteral(", ")))
                        .arg(status);
    return false;
}

void applyKeptLanguages(QWidget* parent)
{
    QString message;
    // The result is not needed here: message is non-empty both when languages were left out and
    // when the engine refused.
    applyLanguages(keptLanguages(), message);
    if (!message.isEmpty())
        prompt::current().message(parent, message, prompt::Buttons::Ok, prompt::Icon::Warning);
}

} // namespace ocr
