/*
 * Test fixture that writes a book into a temporary folder, opens it in a frame and keeps its first
 * document window in w, with dialogs and messages answered from a script. Tests call open first;
 * page, type and makeDirty then act on that window.
 */
#pragma once
// A frame with one book open in a document window, for driving the window's commands through
// its parts and its controls.
#include "app/frmMDI.h"
#include "platform/imaging/ImgEdit.h"
#include "tests/support/Books.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TempDir.h"
#include "viewer/DocumentState.h"
#include "viewer/Layouts.h"
#include "viewer/Marking.h"
#include "viewer/MovePage.h"
#include "viewer/Navigation.h"
#include "viewer/PageField.h"
#include "viewer/PageInfo.h"
#include "viewer/Saving.h"
#include "viewer/ToolPanel.h"
#include "viewer/Zoom.h"
#include "viewer/frmSample.h"

#include <QAction>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

class Window : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    testing_support::ScriptedPrompt prompts;
    std::unique_ptr<app::frmMDI> frame;
    viewer::frmSample* w = nullptr;
    QString path;

    // Each call replaces path and frame, so a test may open a second book; if the frame does not
    // hold exactly one book, the ASSERT returns early and w is left as it was.
    void open(int pages, testing_support::PageKind kind = testing_support::PageKind::BlackWhite,
              uint16_t compression = 1, const QString& name = "buch.tif")
    {
        path = dir.file(name);
        testing_support::BookShape shape;
        shape.pages = pages;
        shape.kind = kind;
        shape.compression = compression;
        testing_support::writeBook(path, shape);
        frame = std::make_unique<app::frmMDI>(path);
        frame->load(nullptr);
        frame->resize(1000, 800);
        frame->show();
        ASSERT_EQ(frame->bookCount(), 1);
        w = frame->documentWindow(1);
    }

    int page() const { return w->viewer()->shownPage(); }
    // Setting the text alone does not go through the window's handlers, so the helper calls the
    // handler that matches the field itself.
    void type(QLineEdit* field, const QString& text)
    {
        field->setText(text);
        if (field == w->panel().seite())
            w->navigation().pageFieldEntered();
        else
            w->navigation().bookPageFieldEntered();
    }
    void makeDirty()
    {
        // Inverting the shown image and handing it back as edited makes the viewer dirty without
        // touching the file.
        QImage changed = w->viewer()->image();
        changed.invertPixels();
        w->viewer()->setEditedImage(changed);
    }
};
