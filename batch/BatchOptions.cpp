/*
 * Turns the arguments of folianta-batch into BatchOptions, a help request or a German usage error,
 * and supplies the help text. parseArguments first scans for --out-dir, since that decides whether
 * --pdf, --txt and --hocr are bare flags or take a file name. It then reads each argument in order
 * and returns through usage() at the first fault. After the loop it checks the options as a whole:
 * at least one input, --store only with --recognise, something to do, and in the one-book form a
 * single book with distinct output files.
 */
#include "batch/BatchOptions.h"

#include <QRegularExpression>
#include <optional>

namespace batch {

namespace {

// Upper bound for --jobs: values from 1 to this are accepted, anything else is a usage error.
constexpr int kMostJobs = 256;

// "3-7", "5" or "10-" (to the end).
bool parsePages(const QString& text, int32_t& first, int32_t& last)
{
    // Group 1 is the first page, group 2 the dash and group 3 the optional last page. Each has at
    // most nine digits, so toInt cannot overflow an int32. Forms such as "3,5", "-4" or " 3-7" do
    // not match.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,9})(?:(-)(\\d{1,9})?)?$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return false;
    first = m.captured(1).toInt();
    // Without a dash the range is one page, so "5" gives 5 to 5. A dash without a number gives
    // last 0, which stands for the book's end: "10-" gives 10 to 0.
    if (m.captured(2).isEmpty())
        last = first;
    else
        last = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    // Page 0 and backward ranges are refused: "0-4" and "7-3" both return false, even though first
    // and last have already been written.
    return first >= 1 && (last == 0 || last >= first);
}

// Builds the UsageError result; the options stay at their defaults.
ParsedArguments usage(const QString& error)
{
    ParsedArguments parsed;
    parsed.outcome = ParsedArguments::Outcome::UsageError;
    parsed.error = error;
    return parsed;
}

} // namespace

ParsedArguments parseArguments(const QStringList& args)
{
    // Whether the formats take a file name depends on the form of the call, which --out-dir
    // decides wherever it stands.
    bool outDirForm = false;
    for (const QString& arg : args) {
        if (arg == QLatin1String("--"))
            break;
        if (arg == QLatin1String("--out-dir") || arg.startsWith(QLatin1String("--out-dir=")))
            outDirForm = true;
    }

    ParsedArguments parsed;
    BatchOptions& o = parsed.options;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // Every argument after "--", every argument not starting with "-", and a lone "-" are
        // inputs, kept in the order given.
        if (optionsEnded || !arg.startsWith(u'-') || arg == QLatin1String("-")) {
            o.inputs << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // Help returns at once and later arguments are not checked, so "-h --jobs 0" shows the
        // help. "--jobs 0 -h" fails first.
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            parsed.outcome = ParsedArguments::Outcome::Help;
            return parsed;
        }
        // "--name=value" splits at the first "=", so the value may itself contain "=". It may also
        // be empty, which is refused below for value options.
        const qsizetype eq = arg.indexOf(u'=');
        const QString name = eq < 0 ? arg : arg.left(eq);
        std::optional<QString> inlineValue;
        if (eq >= 0)
            inlineValue = arg.mid(eq + 1);

        // A format is a flag in the --out-dir form and takes a file name otherwise. Every other
        // known name falls in exactly one of the two sets, so an unknown name falls in neither.
        const bool isFormat = name == QLatin1String("--pdf") || name == QLatin1String("--txt") || name == QLatin1String("--hocr");
        const bool isFlag = name == QLatin1String("--recognise") || name == QLatin1String("--store") || name == QLatin1String("--force")
                            || (isFormat && outDirForm);
        const bool takesValue = name == QLatin1String("--lang") || name == QLatin1String("--jobs") || name == QLatin1String("--pages")
                                || name == QLatin1String("--out-dir") || (isFormat && !outDirForm);
        if (!isFlag && !takesValue)
            return usage(QStringLiteral("Unbekannte Option „%1“.").arg(name));
        if (isFlag && inlineValue) {
            if (isFormat)
                return usage(QStringLiteral("Mit --out-dir nimmt %1 keinen Dateinamen: die Datei heißt wie das Buch.").arg(name));
            return usage(QStringLiteral("Die Option %1 nimmt keinen Wert.").arg(name));
        }
        QString value;
        if (takesValue) {
            if (inlineValue) {
                value = *inlineValue;
            } else {
                // A value option given as the last argument has nothing to take. Otherwise the
                // next argument is consumed even if it begins with "-": "--pdf --txt" names the
                // PDF file --txt.
                if (i + 1 >= args.size())
                    return usage(QStringLiteral("Die Option %1 braucht einen Wert.").arg(name));
                value = args[++i];
            }
            // An empty value, from "--lang=" or an empty argument, is refused just like a missing
            // one.
            if (value.isEmpty())
                return usage(QStringLiteral("Die Option %1 braucht einen Wert.").arg(name));
        }

        // Each option overwrites what an earlier one of the same name set, so the last --jobs or
        // --pages given counts.
        if (name == QLatin1String("--recognise")) {
            o.recognise = true;
        } else if (name == QLatin1String("--store")) {
            o.store = true;
        } else if (name == QLatin1String("--force")) {
            o.force = true;
        } else if (name == QLatin1String("--lang")) {
            // One or more names of letters, digits and underscores, joined by single "+":
            // "deu+frk" matches, while "deu+" and "deu frk" do not.
            static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_]+(\\+[A-Za-z0-9_]+)*$"));
            if (!form.match(value).hasMatch())
                return usage(QStringLiteral("„%1“ sind keine Erkennungssprachen: Namen wie deu oder deu+frk, mit „+“ verbunden.")
                                 .arg(value));
            o.languages = value;
        } else if (name == QLatin1String("--jobs")) {
            bool ok = false;
            const int jobs = value.toInt(&ok);
            // toInt also fails on trailing text, so "4x" is refused along with 0 and 257.
            if (!ok || jobs < 1 || jobs > kMostJobs)
                return usage(QStringLiteral("--jobs nimmt eine Zahl von 1 bis %1, nicht „%2“.").arg(kMostJobs).arg(value));
            o.jobs = jobs;
        } else if (name == QLatin1String("--pages")) {
            // parsePages writes first and last straight into the options; the text is kept as
            // given for later messages.
            if (!parsePages(value, o.first, o.last))
                return usage(QStringLiteral("--pages nimmt Seiten wie 3-7, 5 oder 10-, nicht „%1“.").arg(value));
            o.pages = value;
        } else if (name == QLatin1String("--out-dir")) {
            o.outDir = value;
        } else if (name == QLatin1String("--pdf")) {
            o.pdf = true;
            o.pdfPath = value;
        } else if (name == QLatin1String("--txt")) {
            o.txt = true;
            o.txtPath = value;
        } else if (name == QLatin1String("--hocr")) {
            o.hocr = true;
            o.hocrPath = value;
        }
    }

    if (o.inputs.isEmpty())
        return usage(QStringLiteral("Kein Buch angegeben."));
    if (o.store && !o.recognise)
        return usage(QStringLiteral("--store schreibt den erkannten Text ins Buch und geht nur mit --recognise."));
    if (!o.anyFormat() && !o.store)
        return usage(QStringLiteral("Nichts zu tun: --pdf, --txt oder --hocr angeben, oder --recognise --store."));
    // In the one-book form each asked format has its own path, and two equal paths are refused. An
    // unasked format leaves its path empty, which the comparison skips.
    if (o.outDir.isEmpty()) {
        if (o.inputs.size() > 1)
            return usage(QStringLiteral("Ohne --out-dir geht nur ein Buch; für mehrere Bücher und Ordner --out-dir ORDNER angeben."));
        const QStringList paths = QStringList{o.pdfPath, o.txtPath, o.hocrPath};
        for (qsizetype a = 0; a < paths.size(); ++a)
            for (qsizetype b = a + 1; b < paths.size(); ++b)
                if (!paths[a].isEmpty() && paths[a] == paths[b])
                    return usage(QStringLiteral("Zwei Formate in dieselbe Datei „%1“.").arg(paths[a]));
    }
    return parsed;
}

// The %1 in the text is filled with defaultJobs.
QString helpText(int defaultJobs)
{
    return QStringLiteral(
               "Aufruf: folianta-batch [Optionen] [--pdf AUS.pdf] [--txt AUS.txt] [--hocr AUS.hocr] BUCH\n"
               "        folianta-batch [Optionen] --out-dir ORDNER [--pdf] [--txt] [--hocr] BUCH_ODER_ORDNER...\n"
               "\n"
               "Macht aus gescannten Büchern (TIFF oder BMP) durchsuchbare PDF-Dateien, reinen Text und hOCR,\n"
               "ohne Fenster. Ein Ordner steht für jede TIFF- und BMP-Datei darin, nach Namen geordnet\n"
               "(Zahlen in Namen als Zahlen: seite2 vor seite10).\n"
               "\n"
               "Optionen:\n"
               "  --lang SPRACHEN   die Erkennungssprachen, mit „+“ verbunden, die erste die wichtigste\n"
               "                    (Vorgabe: deu; deu+frk für deutschen Text in Antiqua und Fraktur)\n"
               "  --jobs N          so viele Seiten zugleich erkennen (Vorgabe: eine je Prozessorkern, hier %1)\n"
               "  --recognise       jede Seite erkennen, die noch keinen Text hat\n"
               "  --store           den erkannten Text ins Buch schreiben (nur mit --recognise); ohne --store\n"
               "                    bleibt das Buch, wie es ist, auch sein Zeitstempel\n"
               "  --pages BEREICH   nur diese Seiten: 3-7, 5 oder 10- (bis zum Ende)\n"
               "  --pdf DATEI       ein durchsuchbares PDF: die Scans, wie sie gespeichert sind, und der Text\n"
               "                    unsichtbar darüber, Wort für Wort\n"
               "  --txt DATEI       reiner Text in UTF-8, die Seiten durch einen Seitenvorschub getrennt\n"
               "  --hocr DATEI      hOCR: HTML mit dem Rahmen jedes Wortes\n"
               "  --out-dir ORDNER  für jedes Buch ORDNER/NAME.pdf, NAME.txt und NAME.hocr der Formate, die\n"
               "                    --pdf, --txt und --hocr (dann ohne Dateinamen) verlangen\n"
               "  --force           vorhandene Ausgabedateien ersetzen; ohne --force bleiben sie, und das\n"
               "                    Buch gilt als gescheitert\n"
               "  -h, --help        diese Hilfe zeigen\n"
               "\n"
               "Der Fortschritt und alle Meldungen kommen auf die Standardfehlerausgabe: auf einem Terminal\n"
               "eine Zeile, die sich erneuert, sonst eine Zeile je Seite. Eine Ausgabedatei entsteht erst,\n"
               "wenn sie vollständig ist; ein gescheitertes Buch hinterlässt keine halbe Datei. Strg+C bricht\n"
               "ab: das Buch in Arbeit bekommt keine Ausgabe, mit --store bleibt der bis dahin erkannte Text\n"
               "im Buch, die Bücher danach werden nicht begonnen.\n"
               "\n"
               "Beispiele:\n"
               "  folianta-batch --recognise --pdf Chronik.pdf Chronik.tif\n"
               "  folianta-batch --lang deu+frk --recognise --store --out-dir pdf --pdf --txt Scans/\n"
               "\n"
               "Rückgabewert: 0, wenn jedes Buch fertig wurde; 1, wenn Bücher gescheitert sind (die anderen\n"
               "sind fertig, die gescheiterten genannt); 2 bei einem falschen Aufruf.\n")
        .arg(defaultJobs);
}

} // namespace batch
