#pragma once
// Paging through a book: "&Erste", "&Letzte", "&Nächste", "&Vorige", "&Zurück", "&Gehe zu ...",
// the page fields `seite` and `buchseite`, "Beginn Paginierung ..." and the page strip.
#include <QObject>
#include <QString>
#include <cstdint>

namespace imaging {
class ImgEdit;
class ImgThumbnail;
}

namespace viewer {

struct DocumentState;
class ToolPanel;
class frmGotoDlg;
class frmSample;

class Navigation {
public:
    explicit Navigation(frmSample& window);
    ~Navigation();
    Navigation(const Navigation&) = delete;
    Navigation& operator=(const Navigation&) = delete;

    void firstPage();
    void lastPage();
    void nextPage();
    void previousPage();
    void backPage();
    void goToDialog();
    // Shows file page sSeite; a number outside the book is said and only shown in the fields.
    void GehZuSeite(const QString& sSeite);
    // Enter in the page field and in the book-page field.
    void pageFieldEntered();
    void bookPageFieldEntered();
    // Numbers the displayed page (its spread in the double-page layout) as the user answers, or
    // as presetAnswer says without asking.
    void paginationOffset(const QString& presetAnswer = QString(), bool ask = true);
    void thumbnailClicked(int32_t page);

    // The page fields and the status bar show the displayed page.
    void applyDisplayRule();
    // The status bar: the page on view of how many.
    void showPosition();
    // The strip marks page alone.
    void markInStrip(int32_t page);

private:
    void commonPageChange(int32_t newPage, bool rememberPrevious);

    frmSample& w_;
    DocumentState& state_;
    ToolPanel& panel_;
    imaging::ImgEdit* edit_;
    imaging::ImgThumbnail* thumbs_;
    frmGotoDlg* gotoDlg_ = nullptr;   // a child of the window, made when first asked for
    QMetaObject::Connection counted_;
    QString positionAwaitingCount_;   // the position line shown while the pages were counted
};

} // namespace viewer
