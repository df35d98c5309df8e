/*
 * Checks ErrMap::Xlate, which maps an engine status or an HRESULT to the HRESULT the controls
 * report, a German message and a help context, writing the text and help through in/out arguments.
 * The cases cover codes that are known, unknown, zero and already in HRESULT form, and every
 * scanner status is listed.
 */
#include "imgopts/ErrMap.h"

#include <gtest/gtest.h>

namespace {

// One call to Xlate: the code passed in, the text and help held before the call, and the return
// value, text and help expected after it.
struct XlateCase {
    int32_t code;
    std::string textBefore;
    uint32_t helpBefore;
    int32_t result;
    std::string textAfter;
    uint32_t helpAfter;
};

} // namespace

TEST(ErrMap, TranslatesCodesTextsAndHelpContexts)
{
    // Traced from the cases: text held before the call follows the message after a blank line
    // (0x2401); a nonzero help value is kept (0x2215); a code of 0 returns 0 and changes nothing;
    // an HRESULT that is known passes through and gets its message, even an empty one
    // (0x800A0400); an unknown HRESULT returns the internal-control HRESULT but leaves the text
    // and help as they were.
    const XlateCase cases[] = {
        {0x2426, "", 0, int32_t(0x800A0459), "Scanvorgang wurde abgebrochen", 8716},
        {0x2401, "beim Öffnen", 0, int32_t(0x800A0007), "Nicht genügend Arbeitsspeicher\n\nbeim Öffnen", 4098},
        {0x2273, "", 0, int32_t(0x800A049A), "Interner Steuerfehler", 4139},          // maps to none
        {0x7777, "", 0, int32_t(0x800A049A), "Interner Steuerfehler", 4139},          // not in the table
        {0x220C, "", 0, int32_t(0x800A7FF3), "Es wurde auf \"Abbrechen\" geklickt", 4161},
        {0x2215, "", 12, int32_t(0x800A0035), "Datei nicht gefunden", 12},            // help kept when set
        {0, "unverändert", 9, 0, "unverändert", 9},
        {int32_t(0x800A0005), "", 0, int32_t(0x800A0005), "Ungültiger Funktionsaufruf", 4096},
        {int32_t(0x80004001), "", 0, int32_t(0x80004001),
         "Eigenschaft oder Methode wird in dieser Version nicht unterstützt", 4136},
        {int32_t(0x800A0400), "", 0, int32_t(0x800A0400), "", 4164},                 // string without text
        {int32_t(0x80004005), "alt", 3, int32_t(0x800A049A), "alt", 3},              // unknown HRESULT: no message
    };
    // Fresh copies for each case, because Xlate writes into text and help.
    for (const XlateCase& c : cases) {
        std::string text = c.textBefore;
        uint32_t help = c.helpBefore;
        EXPECT_EQ(ErrMap::Xlate(c.code, text, help), c.result) << std::hex << c.code;
        EXPECT_EQ(text, c.textAfter) << std::hex << c.code;
        EXPECT_EQ(help, c.helpAfter) << std::hex << c.code;
    }
}

// Every scanner status in the table must have its own message and help context, and none may fall
// through to the internal-control error.
TEST(ErrMap, EveryScannerCodeHasItsText)
{
    const std::pair<int32_t, const char*> scanner[] = {
        {0x2401, "Nicht genügend Arbeitsspeicher"},
        {0x2402, "Scanner ist schon geöffnet"},
        {0x2403, "Scanner- oder Scanner-Handler-Fehler"},
        {0x2404, "Ungültige Bildgröße zum Scannen"},
        {0x2409, "Scannerwartezeit überschritten"},
        {0x240D, "Scanner- oder Scanner-Handler-Fehler"},
        {0x240E, "Ungültige Registrierungseinträge"},
        {0x240F, "Scanner ist nicht geöffnet"},
        {0x2410, "Scanner- oder Scanner-Handler-Fehler"},
        {0x2411, "Es wurde auf \"Abbrechen\" geklickt"},
        {0x2413, "Ungültige Nullanwendung"},
        {0x2414, "Nicht genügend Arbeitsspeicher"},
        {0x2417, "Es stehen keine TWAIN-Datenquellen zur Verfügung. Installieren Sie die Scanner-Software neu."},
        {0x241A, "Kein Papier in Vorlageneinzug"},
        {0x241F, "Scanner- oder Scanner-Handler-Fehler"},
        {0x2423, "Scanner- oder Scanner-Handler-Fehler"},
        {0x2424, "Scanner ist ausgeschaltet"},
        {0x2425, "Abdeckplatte des Scanners ist nicht geschlossen"},
        {0x2426, "Scanvorgang wurde abgebrochen"},
        {0x2430, "Papierstau"}, {0x2431, "Papierstau"}, {0x2432, "Papierstau"}, {0x2433, "Papierstau"},
        {0x2434, "Papierstau"}, {0x2436, "Papierstau"}, {0x2438, "Papierstau"},
        {0x2441, "Ungültiger Funktionsaufruf"},
        {0x2443, "Scanner- oder Scanner-Handler-Fehler"},
        {0x2444, "Scanner- oder Scanner-Handler-Fehler"},
        {0x2445, "Ungültiger Funktionsaufruf"},
        {0x2446, "Scanner ist ausgelastet"},
    };
    for (const auto& [code, expected] : scanner) {
        std::string text;
        uint32_t help = 0;
        // The two extra arguments are set so that the check below shows they never reach the text
        // when the code is in the table: the text must be the message alone.
        int32_t result = ErrMap::Xlate(code, text, help, "nicht gelesen", 42);
        EXPECT_EQ(text, expected) << std::hex << code;
        // This is the HRESULT returned for codes that are missing from the table, so any match
        // here means the code has no entry.
        EXPECT_NE(result, int32_t(0x800A049A)) << std::hex << code;
        EXPECT_NE(help, 0u) << std::hex << code;
    }
}
