/*
 * Drives CPagePropSheet the way a user does: pages are added, defaults are set, and then tabs are
 * switched, fields typed into and lists chosen, before the getters are read. Its messages go
 * through a prompt that the fixture installs, so each test can read what would have been shown.
 * The tests show that the getters report fixed values until pages exist, that a page shows its
 * defaults adjusted to what the file type allows, and that a page with an invalid value keeps the
 * user on it. They also show that sizes held in inches turn into pixels at the current resolution.
 */
#include "imgopts/PagePropSheet.h"
#include "tests/support/ScriptedPrompt.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QRadioButton>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

// The library answers its messages through its own prompt; the fixture hands it the scripted one.
class PagePropSheetTest : public ::testing::Test {
protected:
    // The prompt is installed for the library as a whole, so every test starts with this fixture's
    // fresh scripted prompt.
    void SetUp() override { CPagePropSheet::InstallPrompt(&prompt); }
    // Removing it again keeps the library from holding a pointer to a prompt that is destroyed
    // with the fixture.
    void TearDown() override { CPagePropSheet::InstallPrompt(nullptr); }

    // Finds a named child of the sheet. EXPECT rather than ASSERT records the missing name and
    // still returns null, so a caller that goes on to use the result crashes.
    template <typename T>
    static T* child(const QWidget& sheet, const char* name)
    {
        T* found = sheet.findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(found) << name;
        return found;
    }

    static QTabWidget* tabs(const QWidget& sheet) { return child<QTabWidget>(sheet, "tabs"); }

    // Types text the way a user does, through the field's key handling.
    static void type(QLineEdit* field, const QString& text)
    {
        // Focus and a full selection make the first key replace the old text, as when a user
        // selects a field and types over it.
        field->setFocus();
        field->selectAll();
        for (QChar c : text) {
            // A key event with key 0 and only text passes each character through the field's
            // validator and length limit, which setText would bypass.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &press);
        }
    }

    // setCurrentIndex alone does not emit activated, so the signal is sent by hand to run the
    // sheet's handlers for a user's choice.
    static void choose(QComboBox* box, int index)
    {
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    testing_support::ScriptedPrompt prompt;
};

} // namespace

// With no pages added, every getter except GetFileType ignores the defaults and returns a fixed
// value: colour 0, 1 by 1 pixels, Custom, 100 by 100 dpi and no compression.
TEST_F(PagePropSheetTest, FixedAnswersWithoutPages)
{
    CPagePropSheet sheet("Neu");
    sheet.SetDefaultFileType(3);
    sheet.SetDefaultColor(4);
    sheet.SetDefaultResolution(300, 300);
    sheet.SetDefaultSize(CPagePropSheet::A4);
    sheet.SetDefaultCompType(5);
    sheet.SetDefaultCompOpts(26);
    EXPECT_EQ(sheet.GetFileType(), 3);
    EXPECT_EQ(sheet.GetColor(), 0);
    EXPECT_EQ(sheet.GetWidth(), 1);
    EXPECT_EQ(sheet.GetHeight(), 1);
    EXPECT_EQ(sheet.GetPageSize(), CPagePropSheet::Custom);
    EXPECT_EQ(sheet.GetXRes(), 100);
    EXPECT_EQ(sheet.GetYRes(), 100);
    EXPECT_EQ(sheet.GetCompType(), 0);
    EXPECT_EQ(sheet.GetCompOpts(), 0);
}

// Pages are added before the defaults are set; each page then shows the default that applies to
// it.
TEST_F(PagePropSheetTest, PagesShowTheirDefaults)
{
    CPagePropSheet sheet("Neu");
    sheet.AddFileTypePage();
    sheet.AddColorPage();
    sheet.AddSizePage();
    sheet.AddResolutionPage();
    sheet.SetDefaultFileType(3);
    sheet.SetDefaultColor(3);
    // Hides the optColor4 choice, as the check further down confirms.
    sheet.HidePal4();
    sheet.SetDefaultResolution(100, 100);
    // 827 by 1169 pixels at 100 dpi is 8.27 by 11.69 inches, so the size list picks A4 and locks
    // the width and height fields.
    sheet.SetDefaultSize(827, 1169);
    sheet.ShowAnnotTextBox(1);
    sheet.show();

    QStringList captions;
    for (int i = 0; i < tabs(sheet)->count(); ++i)
        captions << tabs(sheet)->tabText(i);
    EXPECT_EQ(captions, QStringList({"Dateityp", "Farbe", "Größe", "Auflösung"}));
    EXPECT_EQ(child<QRadioButton>(sheet, "optTiff")->text(), "TIFF-Dokument (&TIFF)");
    EXPECT_TRUE(child<QRadioButton>(sheet, "optBmp")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(sheet, "optAwd")->isHidden());

    // A bitmap has no grey shades: 256 grey shades is shown as 256 colours.
    tabs(sheet)->setCurrentIndex(1);
    // File type 3 shows as BMP, and a bitmap offers no greys, so default colour 3 is reported as 5
    // and its button is disabled.
    EXPECT_EQ(sheet.GetColor(), 5);
    EXPECT_TRUE(child<QRadioButton>(sheet, "optColor5")->isChecked());
    EXPECT_FALSE(child<QRadioButton>(sheet, "optColor3")->isEnabled());
    EXPECT_TRUE(child<QRadioButton>(sheet, "optColor4")->isHidden());

    tabs(sheet)->setCurrentIndex(2);
    EXPECT_EQ(child<QComboBox>(sheet, "cboSize")->currentText(), "A4");
    EXPECT_EQ(sheet.GetPageSize(), CPagePropSheet::A4);
    EXPECT_TRUE(child<QLineEdit>(sheet, "txtWidth")->isReadOnly());
    EXPECT_EQ(child<QLabel>(sheet, "lblAnnot")->text(), "Annotated:   Yes");
    // None of these defaults is invalid, so the prompt must not have been asked anything.
    EXPECT_TRUE(prompt.messages().isEmpty());
}

// At 100 dpi, 830 pixels is 8.30 inches, which is no named size, so the list shows
// Benutzerdefiniert and the fields stay editable.
TEST_F(PagePropSheetTest, SlightlyLargerThanA4IsCustom)
{
    CPagePropSheet sheet("Neu");
    sheet.AddSizePage();
    sheet.AddResolutionPage();
    sheet.SetDefaultResolution(100, 100);
    sheet.SetDefaultSize(830, 1169);
    sheet.show();
    EXPECT_EQ(child<QComboBox>(sheet, "cboSize")->currentText(), "Benutzerdefiniert");
    EXPECT_FALSE(child<QLineEdit>(sheet, "txtWidth")->isReadOnly());
    EXPECT_EQ(sheet.GetPageSize(), CPagePropSheet::Custom);
    EXPECT_EQ(sheet.GetWidth(), 830);
    EXPECT_EQ(sheet.GetHeight(), 1169);
}

// Compression choices and option bits for a black-and-white page, once with options given and once
// without.
TEST_F(PagePropSheetTest, CompressionOfABlackAndWhiteTiff)
{
    {
        CPagePropSheet sheet("Neu");
        sheet.AddColorPage();
        sheet.AddCompressionPage();
        sheet.SetDefaultColor(1);
        sheet.SetDefaultCompType(8);
        sheet.SetDefaultCompOpts(26);
        // The sheet reports a compression that differs from the default it was given, even before
        // it is shown.
        EXPECT_EQ(sheet.GetCompType(), 5);
        EXPECT_EQ(sheet.GetCompOpts(), 26);
        sheet.show();
        tabs(sheet)->setCurrentIndex(1);
        EXPECT_EQ(child<QComboBox>(sheet, "cboCompression")->currentText(), "CCITT Gruppe 4 (2d)-Fax");
        EXPECT_FALSE(child<QCheckBox>(sheet, "chkReversed")->isChecked());
    }
    {
        // Without options the page starts with modified Huffman and reversed bits, and the
        // user's own choice is what the sheet reports.
        CPagePropSheet sheet("Neu");
        // The compression page is added before the colour page here, so the colour default has to
        // reach a page that already exists.
        sheet.AddCompressionPage();
        sheet.AddColorPage();
        sheet.SetDefaultColor(1);
        sheet.SetDefaultCompType(5);
        sheet.show();
        QComboBox* list = child<QComboBox>(sheet, "cboCompression");
        EXPECT_EQ(list->currentText(), "CCITT Gruppe 3 (1d) Modifizierter Huffman");
        EXPECT_TRUE(child<QCheckBox>(sheet, "chkReversed")->isChecked());
        // Before the user chooses, the reported type is the one shown in the list, and the options
        // are 0.
        EXPECT_EQ(sheet.GetCompType(), 3);
        EXPECT_EQ(sheet.GetCompOpts(), 0);
        // List entry 4 with the reversed-bit box cleared gives type 5 and options 8.
        choose(list, 4);
        child<QCheckBox>(sheet, "chkReversed")->setChecked(false);
        EXPECT_EQ(sheet.GetCompType(), 5);
        EXPECT_EQ(sheet.GetCompOpts(), 8);
    }
}

TEST_F(PagePropSheetTest, JpegQualityListsGiveOneOptionBit)
{
    CPagePropSheet sheet("Neu");
    sheet.AddColorPage();
    sheet.AddCompressionPage();
    sheet.SetDefaultColor(3);
    sheet.SetDefaultCompType(6);
    // 0x40 << 5 is 0x800, the single bit that sets resolution Mittel and compression Niedrig.
    sheet.SetDefaultCompOpts(0x40 << 5);   // resolution "Mittel", compression "Niedrig"
    sheet.show();
    tabs(sheet)->setCurrentIndex(1);
    QComboBox* resolution = child<QComboBox>(sheet, "cboJpegRes");
    QComboBox* compression = child<QComboBox>(sheet, "cboJpegComp");
    EXPECT_EQ(resolution->currentText(), "Mittel");
    EXPECT_EQ(compression->currentText(), "Niedrig");
    choose(resolution, 2);    // "Niedrig"
    choose(compression, 1);   // "Mittel"
    EXPECT_EQ(sheet.GetCompType(), 6);
    // After swapping the two choices, the options become 0x2000, which is again a single bit.
    EXPECT_EQ(sheet.GetCompOpts(), 0x2000);
    // A default that is set after the user's choice replaces that choice.
    sheet.SetDefaultCompOpts(0);
    EXPECT_EQ(sheet.GetCompOpts(), 0);
}

// An out-of-range custom resolution keeps the user on the resolution tab, shows a message, puts
// focus back on the field and stops accept from closing the sheet.
TEST_F(PagePropSheetTest, ResolutionPageKeepsTheUserUntilValid)
{
    CPagePropSheet sheet("Neu");
    sheet.AddFileTypePage();
    sheet.AddResolutionPage();
    sheet.SetDefaultResolution(200, 200);
    sheet.show();
    tabs(sheet)->setCurrentIndex(1);
    QComboBox* list = child<QComboBox>(sheet, "cboResolution");
    QLineEdit* x = child<QLineEdit>(sheet, "txtX");
    EXPECT_EQ(list->currentText(), "200 x 200 dpi");
    choose(list, 4);
    EXPECT_EQ(list->currentText(), "Benutzerdefiniert");

    // The field takes digits only, so typing 1a-9 leaves 19, which is below the lowest allowed
    // resolution of 20 dpi.
    type(x, "1a-9");   // the letter and the minus are refused
    EXPECT_EQ(x->text(), "19");
    // Leaving the tab is refused: the current index stays at 1.
    tabs(sheet)->setCurrentIndex(0);
    EXPECT_EQ(tabs(sheet)->currentIndex(), 1);
    EXPECT_EQ(prompt.messages(), QStringList{"Auflösungswert liegt nicht zwischen 20 und 1200 dpi."});
    EXPECT_EQ(sheet.focusWidget(), x);
    // The sheet stays open, because accept makes the same check as a tab change.
    sheet.accept();
    EXPECT_TRUE(sheet.isVisible());

    // The field holds at most four characters, so the fifth key is dropped and 1200 is left, the
    // highest value allowed.
    type(x, "12000");   // at most four characters
    EXPECT_EQ(x->text(), "1200");
    prompt.clear();
    tabs(sheet)->setCurrentIndex(0);
    EXPECT_EQ(tabs(sheet)->currentIndex(), 0);
    EXPECT_TRUE(prompt.messages().isEmpty());
    EXPECT_EQ(sheet.GetXRes(), 1200);
    // Only the horizontal value was edited; the vertical one keeps its default of 200.
    EXPECT_EQ(sheet.GetYRes(), 200);
}

// Widths in pixels above 18000 are refused, and the prompt's title is the sheet's caption.
TEST_F(PagePropSheetTest, SizePageRefusesMoreThan18000Pixels)
{
    CPagePropSheet sheet("Neue Seite");
    sheet.AddSizePage();
    sheet.AddResolutionPage();
    sheet.SetDefaultResolution(100, 100);
    sheet.SetDefaultSize(900, 1100);   // no named size: the fields can be edited
    sheet.show();
    choose(child<QComboBox>(sheet, "cboUnit"), 2);   // Pixel
    QLineEdit* width = child<QLineEdit>(sheet, "txtWidth");
    EXPECT_EQ(width->text(), "900");
    // In pixel units the separator is refused, so 18.001 becomes 18001, one pixel over the limit.
    type(width, "18.001");   // no separator while the unit is pixels
    EXPECT_EQ(width->text(), "18001");
    tabs(sheet)->setCurrentIndex(1);
    EXPECT_EQ(tabs(sheet)->currentIndex(), 0);
    ASSERT_EQ(prompt.asked().size(), 1u);
    EXPECT_EQ(prompt.asked()[0].text, "Wert liegt nicht zwischen 1 und 18.000 Pixel.");
    EXPECT_EQ(prompt.asked()[0].title, "Neue Seite");
    EXPECT_EQ(sheet.focusWidget(), width);

    // In inches the locale's decimal separator is accepted, so 12.5 inches can be typed, and
    // switching back to pixels at 100 dpi shows 1250.
    choose(child<QComboBox>(sheet, "cboUnit"), 0);   // Zoll: the separator is taken now
    type(width, "12" + QLocale::system().decimalPoint() + "5");
    choose(child<QComboBox>(sheet, "cboUnit"), 2);
    EXPECT_EQ(width->text(), "1250");
    prompt.clear();
    tabs(sheet)->setCurrentIndex(1);
    EXPECT_EQ(tabs(sheet)->currentIndex(), 1);
    EXPECT_TRUE(prompt.messages().isEmpty());
    EXPECT_EQ(sheet.GetWidth(), 1250);

    // The same inches at another resolution are other pixels when the page comes back.
    choose(child<QComboBox>(sheet, "cboResolution"), 2);   // 200 x 200 dpi
    tabs(sheet)->setCurrentIndex(0);
    EXPECT_EQ(width->text(), "2500");
    EXPECT_EQ(sheet.GetWidth(), 2500);
}

// Layout of a read-only sheet with all five pages: each tab must be wider than its caption and lie
// inside the tab bar, and the compression list must be as wide as its longest entry.
TEST_F(PagePropSheetTest, TheSheetIsAsWideAsItsTabsAndLongestEntries)
{
    CPagePropSheet sheet("Seiteneigenschaften");
    sheet.AddFileTypePage();
    sheet.AddColorPage();
    sheet.AddSizePage();
    sheet.AddResolutionPage();
    sheet.AddCompressionPage();
    sheet.SetDefaultFileType(1);
    sheet.SetDefaultColor(1);
    sheet.SetDefaultCompType(3);
    sheet.SetReadOnly(true);
    sheet.show();
    // Layout only happens once events run, so sizes read before this call would be stale.
    QApplication::processEvents();
    QTabBar* bar = tabs(sheet)->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
        EXPECT_LE(bar->tabRect(i).right(), bar->width()) << bar->tabText(i).toStdString();
        EXPECT_GT(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i))) << bar->tabText(i).toStdString();
    }
    tabs(sheet)->setCurrentIndex(4);
    QApplication::processEvents();
    QComboBox* list = child<QComboBox>(sheet, "cboCompression");
    ASSERT_GE(list->count(), 4);
    int widest = 0;
    for (int i = 0; i < list->count(); ++i)
        widest = std::max(widest, list->fontMetrics().horizontalAdvance(list->itemText(i)));
    // The widest item's text width is a lower bound; the list may be wider, but never narrower.
    EXPECT_GE(list->width(), widest);
    // Read-only: only the button that closes it.
    int shownButtons = 0;
    // A read-only sheet leaves exactly one visible button, the one that closes it.
    for (QPushButton* b : sheet.findChildren<QPushButton*>())
        shownButtons += b->isVisible();
    EXPECT_EQ(shownButtons, 1);
}
