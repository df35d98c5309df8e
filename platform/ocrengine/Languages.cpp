/*
 * Keeps the process-wide language choice behind a mutex and checks a "+"-joined choice against a
 * list of installed names. The one-argument check asks Worker for the installed list only when
 * something was given; null or empty gives the default without running the worker program.
 */
#include "platform/ocrengine/Languages.h"

#include "platform/ocrengine/Protocol.h"
#include "platform/ocrengine/Worker.h"

#include <QStringList>
#include <algorithm>
#include <mutex>

namespace ocrengine {

namespace {

struct Choice {
    std::mutex lock;
    std::string languages = kDefaultLanguages;
};

Choice& choice()
{
    // A function-local static is built on first use, safely across threads, and starts as the
    // default.
    static Choice c;
    return c;
}

} // namespace

LanguageCheck checkLanguages(const char* given, const std::vector<std::string>& installed)
{
    LanguageCheck check;
    // Null is read as empty, and blanks around the whole text are trimmed.
    const QString text = QString::fromUtf8(given ? given : "").trimmed();
    if (text.isEmpty()) {
        check.languages = kDefaultLanguages;
        return check;
    }
    QStringList names;
    // An empty part, as in "deu++frk" or "deu+", is refused, with the whole text as its detail.
    // "deu + frk+deu" becomes "deu+frk" when both are installed.
    for (const QString& part : text.split(QLatin1Char('+'))) {
        const QString name = part.trimmed();
        const bool known = std::find(installed.begin(), installed.end(), name.toStdString()) != installed.end();
        if (!known || name.isEmpty()) {
            check.status = TOCRERR_BADLANGUAGE;
            check.detail = name.isEmpty() ? text : name;
            return check;
        }
        if (!names.contains(name))
            names << name;
    }
    check.languages = names.join(QLatin1Char('+')).toStdString();
    // A joined choice longer than the protocol allows is refused, and its languages are cleared.
    if (check.languages.size() > size_t(wire::kMaxLanguageBytes)) {
        check.status = TOCRERR_BADLANGUAGE;
        check.detail = text;
        check.languages.clear();
    }
    return check;
}

LanguageCheck checkLanguages(const char* given)
{
    if (!given || !*given)
        return checkLanguages(given, {});
    const auto installed = Worker::installedLanguages();
    if (!installed) {
        LanguageCheck check;
        check.status = TOCRERR_NOWORKER;
        check.detail = QString::fromStdString(Worker::programPath());
        return check;
    }
    return checkLanguages(given, *installed);
}

std::string chosenLanguages()
{
    // A copy is returned, made under the lock, so a later choice cannot change it while a caller
    // reads it.
    std::lock_guard guard(choice().lock);
    return choice().languages;
}

void chooseLanguages(const std::string& checked)
{
    std::lock_guard guard(choice().lock);
    choice().languages = checked;
}

} // namespace ocrengine
