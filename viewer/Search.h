#pragma once
// "&Suchen..." (Ctrl+F): a search bar beside the page, not a dialog, so that the user reads on
// while it is open. The hits of the whole book are listed with their page and a line of context;
// Enter and F3 go to the next hit, Shift+F3 to the previous one; the page turns to the hit and
// its words are marked on the page. Pages that have no text yet are named in the list, since a
// search cannot look into them.
//
// The book's text is read once, when the bar is first used on the book, and again when the book
// changed on disk; the text a recognition run keeps comes in page by page as it is stored.
#include "booktext/TextSearch.h"
#include "booktext/TextSink.h"

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QWidget;

namespace imaging {
class BookFile;
}

namespace viewer {

class SearchHighlight;
class frmSample;

class Search : public QObject {
    Q_OBJECT
public:
    explicit Search(frmSample& window);
    ~Search() override;

    // mnuSuchen: shows the bar with the search field ready for typing.
    void open();
    void close();
    // Enter in the field, F3 and Shift+F3: the next or the previous hit, round the book.
    void next();
    void previous();
    // Finds the field's text in the book and lists the hits; goes to none of them yet.
    void find();
    // Another run stored the text of these pages.
    void takeStored(const std::vector<booktext::RecognisedPage>& pages);

    QWidget* bar() const { return bar_; }
    QLineEdit* field() const { return field_; }
    QListWidget* list() const { return list_; }
    SearchHighlight* highlight() const { return highlight_; }
    const booktext::SearchResult& result() const { return result_; }
    // The hit on view, -1 for none.
    int current() const { return current_; }

private:
    // Reads the book's text unless what was read is still the book on disk.
    void ensureLoaded();
    void fillList();
    void goTo(int hit);

    frmSample& w_;
    QWidget* bar_;
    QLineEdit* field_;
    QLabel* count_;
    QListWidget* list_;
    SearchHighlight* highlight_;

    std::unique_ptr<imaging::BookFile> loadedFrom_;   // the book as its text was read
    booktext::TextSearch index_;
    booktext::SearchResult result_;
    QString query_;                               // what result_ was found for
    int current_ = -1;
};

} // namespace viewer
