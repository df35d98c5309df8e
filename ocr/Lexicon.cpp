/*
 * Reads the abbreviation file from the first folder in folders_ that has one, decodes it, and
 * replaces the abbreviations in a rich text box entry by entry; entries_ keeps the lines of the
 * last application.
 */
#include "ocr/Lexicon.h"
#include "ocr/Cp1252.h"
#include "platform/profile/ConfigDir.h"
#include "platform/prompt/Prompt.h"
#include "platform/richtext/RichTextBox.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace ocr {
namespace {
const QString kFileName = QStringLiteral("Lexikon.txt");
}

Lexicon::Lexicon() : folders_{profile::configDir(), QCoreApplication::applicationDirPath()} {}

QString Lexicon::file() const
{
    for (const QString& folder : folders_) {
        QString path = folder + u'/' + kFileName;
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

void Lexicon::apply(richtext::RichTextBox& box, QWidget* parent) const
{
    QString content;
    QFile f(file());
    if (!f.fileName().isEmpty() && f.open(QIODevice::ReadOnly))
        content = decodeText(f.readAll());
    // Cleared before the check, so a missing or invalid file leaves no entries from an earlier
    // application.
    entries_.clear();
    if (!content.contains(u'|')) {
        prompt::current().message(parent, QStringLiteral("Keine gültige Abkürzungsdatei"), prompt::Buttons::Ok,
                                  prompt::Icon::None);
        return;
    }
    // Lines end in CR LF or, in files written here, in LF alone.
    for (QString line : content.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (!line.isEmpty() && line.contains(u'|'))
            entries_ << line;
    }
    for (const QString& entry : entries_) {
        // Split at the first bar only: "z.B.|zum Beispiel" replaces "z.B." with "zum Beispiel",
        // and a replacement may itself hold bars.
        qsizetype bar = entry.indexOf(u'|');
        QString abbreviation = entry.left(bar);
        QString replacement = entry.mid(bar + 1);
        // An empty abbreviation would match everywhere, for ever.
        if (abbreviation.isEmpty())
            continue;
        // Each entry searches the whole text from its start; after a replacement, the next search
        // begins where the box's selection start then stands.
        box.setSelStart(0);
        for (int at = box.find(abbreviation, 0, true); at >= 0;
             at = box.find(abbreviation, box.selStart(), true))
            box.setSelText(replacement);
    }
}

} // namespace ocr
