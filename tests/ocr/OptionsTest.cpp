// "Verarbeitungsoptionen": the option boxes, the character grid and the class boxes.
#include "ocr/frmProcessOptions.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

using ocr::frmProcessOptions;

namespace {

// The dialog edits its own copy of the options; working changes only when OK is pressed.
class Options : public ::testing::Test {
protected:
    TOCRJOBINFO working{};
    // Members are initialised in order, so working is value-initialised (all zero) before the
    // dialog reads it.
    std::unique_ptr<frmProcessOptions> dialog = std::make_unique<frmProcessOptions>(working);

    const int16_t* disabled() const { return dialog->options().DisableCharacter; }
    // The cell of code is found through cellOf, and the press goes to that cell's centre in grid
    // coordinates.
    QPoint centreOf(int code) const { return dialog->grid()->cellRect(frmProcessOptions::cellOf(code)).center(); }
    // Sends press and release straight to the grid widget, without the event loop. The release
    // reports no buttons still held.
    void press(QPoint at, Qt::MouseButton button)
    {
        QWidget* grid = dialog->grid();
        QMouseEvent down(QEvent::MouseButtonPress, at, grid->mapToGlobal(at), button, button, Qt::NoModifier);
        QApplication::sendEvent(grid, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, grid->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grid, &up);
    }
    // The disabled table is indexed by character code; every nonzero entry among codes 0–255
    // counts as disabled.
    int disabledCount() const
    {
        int n = 0;
        for (int code = 0; code < 256; ++code)
            n += disabled()[code] != 0;
        return n;
    }
};

TEST_F(Options, OptionBoxesShowTheFieldsTheWayRound)
{
    EXPECT_FALSE(dialog->chkInvertWholePage->isChecked());
    // With a zeroed record the deskew box is ticked, so it shows the inverse of DeskewOff.
    // Clicking it sets DeskewOff to TOCRTRUE, while the sectioning box maps directly to
    // SectioningOn.
    EXPECT_TRUE(dialog->chkDeskew->isChecked());
    EXPECT_FALSE(dialog->chkSectioning->isChecked());
    // A zeroed record selects the first rotation button. Button 1 maps to TOCRORIENT_OFF and
    // button 3 to TOCRORIENT_180.
    EXPECT_TRUE(dialog->optRotate[0]->isChecked());
    dialog->chkDeskew->click();
    dialog->chkSectioning->click();
    dialog->optRotate[1]->click();
    EXPECT_EQ(dialog->options().DeskewOff, TOCRTRUE);
    EXPECT_EQ(dialog->options().SectioningOn, TOCRTRUE);
    EXPECT_EQ(dialog->options().Orientation, TOCRORIENT_OFF);
    dialog->optRotate[3]->click();
    EXPECT_EQ(dialog->options().Orientation, TOCRORIENT_180);
    // Nothing reaches the working record before "OK".
    EXPECT_EQ(working.ProcessOptions.DeskewOff, TOCRFALSE);
    // OK copies the dialog's options into working.ProcessOptions and ends with result 1.
    dialog->cmdOK->click();
    EXPECT_EQ(dialog->result(), 1);
    EXPECT_EQ(working.ProcessOptions.DeskewOff, TOCRTRUE);
    EXPECT_EQ(working.ProcessOptions.Orientation, TOCRORIENT_180);
}

TEST_F(Options, ResetThenCancelLeavesTheRecord)
{
    working.ProcessOptions.LexOff = TOCRTRUE;
    working.ProcessOptions.InvertWholePage = TOCRTRUE;
    working.ProcessOptions.Orientation = TOCRORIENT_270;
    working.ProcessOptions.DisableCharacter['q'] = TOCRTRUE;
    // The dialog is rebuilt so it reads the changed record. The unique_ptr destroys the first
    // dialog.
    dialog = std::make_unique<frmProcessOptions>(working);
    // LexOff set shows chkLex unticked, another box that is the inverse of its field.
    EXPECT_FALSE(dialog->chkLex->isChecked());
    EXPECT_TRUE(dialog->optRotate[4]->isChecked());
    dialog->cmdReset->click();
    TOCRPROCESSOPTIONS factory{};
    // Reset zeroes every byte of the dialog's options, the disabled-character table included,
    // which is why memcmp against a value-initialised struct holds.
    EXPECT_EQ(std::memcmp(&dialog->options(), &factory, sizeof factory), 0);
    EXPECT_EQ(dialog->chkEnableAll->checkState(), Qt::Checked);
    // Cancel ends with result 0 and leaves working untouched, even after Reset.
    dialog->cmdCancel->click();
    EXPECT_EQ(dialog->result(), 0);
    EXPECT_EQ(working.ProcessOptions.LexOff, TOCRTRUE);
    EXPECT_EQ(working.ProcessOptions.DisableCharacter['q'], TOCRTRUE);
}

TEST_F(Options, RightPressTogglesACharacterAndTheClassesFollow)
{
    press(centreOf('a'), Qt::RightButton);
    EXPECT_EQ(disabled()['a'], TOCRTRUE);
    // Disabling 'a' greys out its own class and "all" but leaves the other classes ticked.
    EXPECT_EQ(dialog->chkEnableLwcAlpha->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(dialog->chkEnableAll->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(dialog->chkEnableUpcAlpha->checkState(), Qt::Checked);
    press(centreOf('a'), Qt::RightButton);
    EXPECT_EQ(disabled()['a'], TOCRFALSE);
    EXPECT_EQ(dialog->chkEnableLwcAlpha->checkState(), Qt::Checked);
    EXPECT_EQ(dialog->chkEnableAll->checkState(), Qt::Checked);

    // The left button shows the character large, with its code, while it is held.
    QWidget* grid = dialog->grid();
    // Code 0xE4 (228, "ä") lies in the upper grid range that starts at 161.
    QPoint at = centreOf(0xE4);
    QMouseEvent down(QEvent::MouseButtonPress, at, grid->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(grid, &down);
    EXPECT_FALSE(dialog->picBigChar->isHidden());
    EXPECT_EQ(dialog->picBigChar->text(), "ä");
    EXPECT_EQ(dialog->txtCharNo->text(), "228");
    // A left press only displays the character; unlike a right press, it does not toggle it.
    EXPECT_EQ(disabled()[0xE4], TOCRFALSE);
    QMouseEvent up(QEvent::MouseButtonRelease, at, grid->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(grid, &up);
    EXPECT_TRUE(dialog->picBigChar->isHidden());
    EXPECT_TRUE(dialog->txtCharNo->isHidden());
}

TEST_F(Options, PressesOffTheCharactersDoNothing)
{
    // The grid has 32 columns and 7 rows of cells for codes 32–255. Each point below is on a grid
    // line or past the last cell, so no cell is hit.
    const int cw = dialog->grid()->cellWidth(), ch = dialog->grid()->cellHeight();
    const QPoint misses[] = {
        QPoint(cw, ch + 3),                              // on a vertical grid line
        QPoint(3, ch),                                   // on a horizontal grid line
        QPoint(32 * cw, 5),                              // the last pixel column, beyond the cells
        QPoint(5, 7 * ch),                               // the last pixel row, beyond the cells
    };
    for (QPoint at : misses)
        press(at, Qt::RightButton);
    // Cells 64 and 128 hold codes 96 and 160, which are not grid characters, so pressing them
    // changes nothing.
    QPoint backquote = dialog->grid()->cellRect(96 - 32).center();
    QPoint nbsp = dialog->grid()->cellRect(160 - 32).center();
    press(backquote, Qt::RightButton);
    press(nbsp, Qt::RightButton);
    EXPECT_EQ(dialog->grid()->cellAt(backquote), -1);
    EXPECT_EQ(disabledCount(), 0);
    EXPECT_EQ(dialog->chkEnableAll->checkState(), Qt::Checked);
}

TEST_F(Options, ClassBoxesSwitchTheirCharactersOnly)
{
    dialog->chkEnableNumeric->click();
    EXPECT_EQ(dialog->chkEnableNumeric->checkState(), Qt::Unchecked);
    // The numeric class covers exactly the ten digits, so ten entries are disabled.
    EXPECT_EQ(disabledCount(), 10);
    for (int code = '0'; code <= '9'; ++code)
        EXPECT_EQ(disabled()[code], TOCRTRUE) << code;
    // "Alle Zeichen" keeps its value until the grid or itself is used.
    EXPECT_EQ(dialog->chkEnableAll->checkState(), Qt::Checked);
    dialog->chkEnableNumeric->click();
    EXPECT_EQ(disabledCount(), 0);

    // Unticking "all" disables every grid character, and every class box follows to unticked.
    dialog->chkEnableAll->click();
    EXPECT_EQ(dialog->chkEnableAll->checkState(), Qt::Unchecked);
    EXPECT_EQ(dialog->chkEnableNumeric->checkState(), Qt::Unchecked);
    EXPECT_EQ(dialog->chkEnableLwcAccent->checkState(), Qt::Unchecked);
    // Codes outside the grid never change.
    EXPECT_EQ(disabled()[96], TOCRFALSE);
    EXPECT_EQ(disabled()[160], TOCRFALSE);
    EXPECT_EQ(disabled()[32], TOCRFALSE);
    EXPECT_EQ(disabled()[0xDF], TOCRTRUE);

    // A grey box ticks on a click.
    dialog->chkEnableAll->click();
    press(centreOf('Z'), Qt::RightButton);
    EXPECT_EQ(dialog->chkEnableUpcAlpha->checkState(), Qt::PartiallyChecked);
    // A partially ticked class box becomes fully ticked on a click, re-enabling the characters
    // disabled in it.
    dialog->chkEnableUpcAlpha->click();
    EXPECT_EQ(dialog->chkEnableUpcAlpha->checkState(), Qt::Checked);
    EXPECT_EQ(disabled()['Z'], TOCRFALSE);
}

TEST_F(Options, GridCharactersAndCells)
{
    struct Case {
        int code;
        bool grid;
    } cases[] = {{32, false}, {33, true}, {96, false}, {97, true}, {127, false}, {131, false},
                 {160, false}, {161, true}, {186, false}, {255, true}, {256, false}, {0, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(frmProcessOptions::isGridCharacter(c.code), c.grid) << c.code;
        EXPECT_EQ(frmProcessOptions::cellOf(c.code), c.grid ? c.code - 32 : -1) << c.code;
    }
    // codeOf maps cells 1 to 223 back to 33 to 255. Cell 0 (code 32) and cell 224, past the end,
    // give −1.
    EXPECT_EQ(frmProcessOptions::codeOf(0), -1);
    EXPECT_EQ(frmProcessOptions::codeOf(1), 33);
    EXPECT_EQ(frmProcessOptions::codeOf(223), 255);
    EXPECT_EQ(frmProcessOptions::codeOf(224), -1);
}

} // namespace
