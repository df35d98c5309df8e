// The rich-text box's own rules: positions, selections, colours and what text() gives back.
#include "platform/richtext/RichTextBox.h"

#include <QTextCursor>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

QColor colourAt(richtext::RichTextBox& box, int position)
{
    QTextCursor c(box.editor()->document());
    c.setPosition(position + 1);
    return c.charFormat().foreground().color();
}

TEST(RichTextBox, SelectionsReplaceAndStayInsideTheText)
{
    richtext::RichTextBox box;
    box.setText("eins\nzwei");
    EXPECT_EQ(box.selStart(), 0);
    box.setSelStart(5);
    box.setSelLength(100);
    EXPECT_EQ(box.selText(), "zwei");
    box.setSelColor(QColor(255, 0, 0));
    box.setSelText("drei");
    EXPECT_EQ(box.text(), "eins\ndrei");
    EXPECT_EQ(box.selStart(), 9);
    EXPECT_EQ(colourAt(box, 5), QColor(255, 0, 0));
    box.setSelStart(-3);
    box.setSelColor(QColor(0, 0, 0));
    box.setSelText("x");
    EXPECT_EQ(box.text(), "xeins\ndrei");
    EXPECT_EQ(colourAt(box, 0), QColor(0, 0, 0));

    // A no-break space and line breaks come back as they went in.
    box.setText(QString("a\u00a0b\nc"));
    EXPECT_EQ(box.text(), QString("a\u00a0b\nc"));
    EXPECT_EQ(box.find("B", 0, true), -1);
    EXPECT_EQ(box.find("B", 0, false), 2);
    EXPECT_EQ(box.selText(), "b");
}

} // namespace
