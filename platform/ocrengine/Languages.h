#pragma once
// The recognition languages: the check of a choice such as "deu+frk" against the languages
// installed, and the choice every job of this process is recognised in, the marked rectangle's
// and the whole page's alike.
#include "platform/ocrengine/TOCRDll.h"

#include <QString>
#include <string>
#include <vector>

namespace ocrengine {

// Until a choice is made: German.
constexpr const char* kDefaultLanguages = "deu";

struct LanguageCheck {
    int32_t status = TOCR_OK;   // TOCR_OK, TOCRERR_BADLANGUAGE, or TOCRERR_NOWORKER when the
                                // installed languages cannot be found out
    QString detail;             // the language that is not installed
    std::string languages;      // the choice as the engine takes it, when it is good
};

// Names joined by "+", each installed; blanks around a name and a name given twice are passed
// over. Null or empty: the default.
LanguageCheck checkLanguages(const char* choice, const std::vector<std::string>& installed);
// The same against the languages installed now.
LanguageCheck checkLanguages(const char* choice);

// The choice made last (checked), or the default.
std::string chosenLanguages();
void chooseLanguages(const std::string& checked);

} // namespace ocrengine
