// "&Suchen..." of the "&Texterkennung" menu: the search bar, its hits and the way to them.
#include "viewer/Search.h"
#include "booktext/BookText.h"
#include "platform/imaging/BookFile.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImgEdit.h"
#include "viewer/Navigation.h"
#include "viewer/SearchHighlight.h"
#include "viewer/frmSample.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace viewer {
namespace {

// Where a list entry leads: a hit (its index) or a page without text (its number, negated).
constexpr int kTarget = Qt::UserRole;

// The hit's line, cut to what a list shows, the hit in the middle.
QString contextLine(const booktext::SearchHit& hit)
{
    constexpr int kBefore = 30;
    constexpr int kAfter = 50;
    const QString& text = hit.context;
    int from = std::max(0, hit.contextStart - kBefore);
    int to = std::min(int(text.size()), hit.contextStart + hit.contextLength + kAfter);
    // Cut between words, not inside one.
    while (from > 0 && from < hit.contextStart && !text[from - 1].isSpace())
        ++from;
    while (to < text.size() && to > hit.contextStart + hit.contextLength && !text[to].isSpace())
        --to;
    QString line = text.mid(from, to - from).simplified();
    if (from > 0)
        line.prepend(QStringLiteral("…"));
    if (to < text.size())
        line.append(QStringLiteral("…"));
    return line;
}

// "Seite 40: noch nicht erkannt", or for a run of such pages "Seiten 3 bis 40: ...", so that a
// book not recognised yet takes one line and not a thousand.
QString withoutTextEntry(int32_t first, int32_t last)
{
    return first == last ? QStringLiteral("Seite %1: noch nicht erkannt").arg(first)
                         : QStringLiteral("Seiten %1 bis %2: noch nicht erkannt").arg(first).arg(last);
}

} // namespace

Search::Search(frmSample& window) : QObject(&window), w_(window)
{
    bar_ = new QWidget(&window);
    bar_->setObjectName(QStringLiteral("Suchleiste"));
    bar_->setAutoFillBackground(true);
    auto* title = new QLabel(QStringLiteral("&Suchen im Text des Buches:"), bar_);
    field_ = new QLineEdit(bar_);
    field_->setObjectName(QStringLiteral("Suchfeld"));
    field_->setClearButtonEnabled(true);
    title->setBuddy(field_);
    auto* closeButton = new QPushButton(QStringLiteral("Schließen"), bar_);
    closeButton->setObjectName(QStringLiteral("SucheSchliessen"));
    count_ = new QLabel(bar_);
    count_->setObjectName(QStringLiteral("Trefferzahl"));
    list_ = new QListWidget(bar_);
    list_->setObjectName(QStringLiteral("Trefferliste"));
    list_->setWordWrap(true);
    auto* layout = new QVBoxLayout(bar_);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(title);
    layout->addWidget(field_);
    layout->addWidget(count_);
    layout->addWidget(list_, 1);
    layout->addWidget(closeButton, 0, Qt::AlignRight);
    bar_->hide();
    highlight_ = new SearchHighlight(window.viewer());

    connect(field_, &QLineEdit::textEdited, this, &Search::find);
    connect(field_, &QLineEdit::returnPressed, this, &Search::next);
    connect(closeButton, &QPushButton::clicked, this, &Search::close);
    connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const int target = item->data(kTarget).toInt();
        if (target >= 0)
            goTo(target);
        else
            w_.navigation().GehZuSeite(QString::number(-target));
    });
    connect(list_, &QListWidget::itemClicked, list_, &QListWidget::itemActivated);

    // F3 goes on from wherever the focus is in the window, the page as much as the bar.
    auto* forward = new QAction(QStringLiteral("Nächster Treffer"), &window);
    forward->setObjectName(QStringLiteral("SucheWeiter"));
    forward->setShortcut(QKeySequence(Qt::Key_F3));
    forward->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    auto* backward = new QAction(QStringLiteral("Voriger Treffer"), &window);
    backward->setObjectName(QStringLiteral("SucheZurueck"));
    backward->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    backward->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    auto* leave = new QAction(bar_);
    leave->setShortcut(QKeySequence(Qt::Key_Escape));
    leave->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    window.addAction(forward);
    window.addAction(backward);
    bar_->addAction(leave);
    connect(forward, &QAction::triggered, this, &Search::next);
    connect(backward, &QAction::triggered, this, &Search::previous);
    connect(leave, &QAction::triggered, this, &Search::close);
}

Search::~Search() = default;

void Search::open()
{
    if (bar_->isHidden()) {
        bar_->show();
        w_.layoutChanged();
    }
    field_->setFocus();
    field_->selectAll();
    // What the book holds now: it may have changed since the bar was last open.
    if (!query_.isEmpty())
        find();
}

void Search::close()
{
    highlight_->clear();
    if (bar_->isHidden())
        return;
    bar_->hide();
    w_.layoutChanged();
    w_.viewer()->setFocus();
}

void Search::ensureLoaded()
{
    const QString path = w_.viewer()->fileName();
    if (loadedFrom_ && loadedFrom_->path() == path && !loadedFrom_->changedOnDisk())
        return;
    loadedFrom_.reset();
    index_ = booktext::TextSearch();
    if (path.isEmpty())
        return;
    try {
        loadedFrom_ = imaging::BookFile::open(path);
        index_ = booktext::TextSearch(booktext::loadBookText(*loadedFrom_).pages);
    } catch (const imaging::ImageError&) {
        // A book that cannot be read has no text to search; the viewer says what is wrong with it.
        loadedFrom_.reset();
    }
}

void Search::find()
{
    query_ = field_->text();
    ensureLoaded();
    result_ = index_.find(query_);
    current_ = -1;
    highlight_->clear();
    fillList();
}

void Search::fillList()
{
    list_->clear();
    if (query_.trimmed().isEmpty()) {
        count_->clear();
        return;
    }
    const auto& hits = result_.hits;
    for (size_t i = 0; i < hits.size(); ++i) {
        auto* item = new QListWidgetItem(QStringLiteral("Seite %1: %2").arg(hits[i].page).arg(contextLine(hits[i])), list_);
        item->setData(kTarget, int(i));
    }
    const std::vector<int32_t> without = index_.pagesWithoutText();
    for (size_t i = 0; i < without.size();) {
        size_t j = i;
        while (j + 1 < without.size() && without[j + 1] == without[j] + 1)
            ++j;
        auto* item = new QListWidgetItem(withoutTextEntry(without[i], without[j]), list_);
        item->setData(kTarget, -without[i]);
        item->setForeground(list_->palette().color(QPalette::Disabled, QPalette::Text));
        i = j + 1;
    }
    QString count = hits.empty() ? QStringLiteral("Nicht gefunden")
                    : hits.size() == 1 ? QStringLiteral("1 Treffer")
                                       : QStringLiteral("%1 Treffer").arg(hits.size());
    if (result_.truncated)
        count += QStringLiteral(" (nur die ersten angezeigt)");
    count_->setText(count);
}

void Search::next()
{
    if (field_->text() != query_ || !loadedFrom_ || loadedFrom_->changedOnDisk())
        find();
    const int n = int(result_.hits.size());
    if (n > 0)
        goTo((current_ + 1) % n);
}

void Search::previous()
{
    if (field_->text() != query_ || !loadedFrom_ || loadedFrom_->changedOnDisk())
        find();
    const int n = int(result_.hits.size());
    if (n > 0)
        goTo(current_ <= 0 ? n - 1 : current_ - 1);
}

void Search::goTo(int hit)
{
    const booktext::SearchHit& h = result_.hits[size_t(hit)];
    imaging::ImgEdit* viewer = w_.viewer();
    if (viewer->shownPage() != h.page || !viewer->hasImage())
        w_.navigation().GehZuSeite(QString::number(h.page));
    if (viewer->shownPage() != h.page)
        return;   // the page stayed (the user kept unsaved changes): so does the hit
    current_ = hit;
    highlight_->show(h.page, h.boxes);
    {
        const QSignalBlocker quiet(list_);
        list_->setCurrentRow(hit);
    }
    // A magnified page shows part of itself: the hit is brought into the middle of the view.
    QRect words;
    for (const QRect& box : h.boxes)
        words |= box;
    const QRect onView = (viewer->storedToPage() * viewer->pageToView()).mapRect(QRectF(words)).toAlignedRect();
    const QRect view = viewer->viewport()->rect();
    if (!view.contains(onView)) {
        QScrollBar* across = viewer->horizontalScrollBar();
        QScrollBar* down = viewer->verticalScrollBar();
        across->setValue(across->value() + onView.center().x() - view.center().x());
        down->setValue(down->value() + onView.center().y() - view.center().y());
    }
}

void Search::takeStored(const std::vector<booktext::RecognisedPage>& pages)
{
    if (!loadedFrom_)
        return;   // read whole when the bar is next used
    for (const booktext::RecognisedPage& p : pages)
        if (p.page >= 1 && p.page <= index_.pageCount())
            index_.setPage(p.page, p.text);
    // The store rewrote the file; what was read stays the book's text, with these pages' new.
    try {
        loadedFrom_ = imaging::BookFile::open(loadedFrom_->path());
    } catch (const imaging::ImageError&) {
        loadedFrom_.reset();
        return;
    }
    if (bar_->isHidden() || query_.trimmed().isEmpty())
        return;
    // The list follows; the hit on view stays the current one where it is still found.
    const std::optional<booktext::SearchHit> onView =
        current_ >= 0 ? std::optional(result_.hits[size_t(current_)]) : std::nullopt;
    result_ = index_.find(query_);
    current_ = -1;
    for (size_t i = 0; onView && i < result_.hits.size(); ++i)
        if (result_.hits[i].page == onView->page && result_.hits[i].boxes == onView->boxes)
            current_ = int(i);
    fillList();
    if (current_ >= 0) {
        const QSignalBlocker quiet(list_);
        list_->setCurrentRow(current_);
    }
}

} // namespace viewer
