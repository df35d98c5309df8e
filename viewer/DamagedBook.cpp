/*
 * Builds the German messages for a book that could only be read in part: one on opening, one
 * question before writing it in place, and one after a save that left pages out. The helpers in
 * the anonymous namespace make the page counts agree in number. Each function shows one prompt
 * through prompt::current(); only mayKeepReadableOnly returns the user's answer.
 */
#include "viewer/DamagedBook.h"
#include "platform/prompt/Prompt.h"

namespace viewer::damaged {
namespace {

QString pages(int32_t n)
{
    return n == 1 ? QStringLiteral("1 Seite") : QStringLiteral("%1 Seiten").arg(n);
}

// For example, couldNotBeRead(3, true) gives "mindestens 3 Seiten konnten nicht gelesen werden",
// and (1, false) gives "1 Seite konnte nicht gelesen werden".
QString couldNotBeRead(int32_t n, bool atLeast)
{
    return (atLeast ? QStringLiteral("mindestens ") : QString()) + pages(n) +
           (n == 1 ? QStringLiteral(" konnte") : QStringLiteral(" konnten")) + QStringLiteral(" nicht gelesen werden");
}

} // namespace

// A single readable page is written as "eine Seite" instead of "1 Seite".
void tellOnOpen(QWidget* owner, const QString& path, int32_t unreadable, bool atLeast, int32_t readable)
{
    prompt::current().message(owner,
                              QStringLiteral("Die Datei %1 ist beschädigt: %2. Angezeigt werden die %3, die "
                                             "gelesen werden konnten. Die Datei wird nur verändert, wenn Sie sie "
                                             "speichern.")
                                  .arg(path, couldNotBeRead(unreadable, atLeast),
                                       readable == 1 ? QStringLiteral("eine Seite") : pages(readable)),
                              prompt::Buttons::Ok, prompt::Icon::Warning);
}

// Returns true only for Yes. No is the default, so dismissing the prompt keeps the file unwritten.
bool mayKeepReadableOnly(QWidget* owner, const QString& path, int32_t unreadable, bool atLeast, int32_t readable)
{
    return prompt::current().message(
               owner,
               QStringLiteral("Die Datei %1 ist beschädigt: %2. Gespeichert enthält sie nur noch die %3, die "
                              "gelesen werden konnten; die übrigen gehen verloren. Trotzdem speichern?")
                   .arg(path, couldNotBeRead(unreadable, atLeast), readable == 1 ? QStringLiteral("eine Seite") : pages(readable)),
               prompt::Buttons::YesNoDefaultNo, prompt::Icon::Warning) == prompt::Answer::Yes;
}

// leftOut decides the verb: 1 takes "konnte", any other count takes "konnten".
void tellLeftOut(QWidget* owner, const QString& path, int32_t leftOut)
{
    prompt::current().message(owner,
                              QStringLiteral("%1 der bisherigen Datei %2 nicht mehr gelesen werden; %3 enthält sie nicht.")
                                  .arg(pages(leftOut), leftOut == 1 ? QStringLiteral("konnte") : QStringLiteral("konnten"),
                                       path),
                              prompt::Buttons::Ok, prompt::Icon::Warning);
}

} // namespace viewer::damaged
