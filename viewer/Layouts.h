#pragma once
// The three views ("&Eine Seite", "&Kleinbild", "&Seite und Kleinbild" and the options einzeln,
// album, kombination), the single- and double-page layouts (einzel, Doppel), "ganzer &Bildschirm",
// and where panel, viewer, strip and status bar stand in the window.
namespace viewer {

class ToolPanel;
class frmSample;

class Layouts {
public:
    explicit Layouts(frmSample& window);

    void viewOnePage();
    void viewThumbnails();
    void viewPageAndThumbnails();
    void singlePageLayout();
    void doublePageLayout();
    void fullScreen();

    // True in the single-page layout, where every file page is one page of the book.
    bool singlePage() const;
    // Places panel, viewer, strip and status bar in the window for the view that is chosen.
    void layoutViews();

private:
    void checkView(const char* name);

    frmSample& w_;
    ToolPanel& panel_;
};

} // namespace viewer
