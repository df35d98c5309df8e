#pragma once
// The file-administration control: file dialogs, page counts and types of a file, and the
// page-structure changes (insert, append, replace, delete) written straight into the file.
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

class QWidget;

namespace imaging {

class BookFile;

class ImgAdmin : public QObject {
    Q_OBJECT
public:
    explicit ImgAdmin(QObject* parent = nullptr);
    ~ImgAdmin() override;

    QString adminFile() const { return file_; }
    // Writing looks at the file at once: adminStatus tells whether it is a readable image. The
    // page-structure changes refuse a file of which some pages cannot be read: its page numbers
    // are not those a reader of its readable pages sees, and the user has not agreed to change it.
    void setAdminFile(const QString& path);
    int32_t adminStatus() const { return status_; }
    // Pairs of a label and a pattern, each part followed by "|"; empty offers all files.
    void setAdminFilter(const QString& filter) { filter_ = filter; }
    QString adminFilter() const { return filter_; }
    int32_t adminFilterIndex() const { return filterIndex_; }
    void setAdminFilterIndex(int32_t index) { filterIndex_ = index; }
    void setAdminDialogFlags(int16_t flags) { flags_ = flags; }
    int16_t adminDialogFlags() const { return flags_; }

    // kind 0: open, 1: save as. Cancel raises error 32755; on OK the path is in adminFile.
    void fileDialog(int16_t kind, QWidget* owner);

    int32_t adminPageCount();
    int16_t adminPageType();

    void insertPages(const QString& source, int32_t firstSourcePage, int32_t destinationPage, int32_t count,
                     std::optional<int16_t> compression = {}, std::optional<int32_t> options = {});
    void appendPages(const QString& source, int32_t firstSourcePage, int32_t count,
                     std::optional<int16_t> compression = {}, std::optional<int32_t> options = {});
    void replacePages(const QString& source, int32_t firstSourcePage, int32_t destinationPage, int32_t count,
                      std::optional<int16_t> compression = {}, std::optional<int32_t> options = {});
    void deletePages(int32_t firstPage, int32_t count);
    // Moves a page of adminFile to destination in one write (see imaging::movePage).
    void movePage(int32_t page, int32_t destination);

    // The print dialog for adminFile: Cancel raises error 32755; on OK the choice is in printFrom,
    // printTo, printFormat and printFlag, and the next prints go where the user chose.
    void printDialog(QWidget* owner, int32_t currentPage = 1);
    int32_t printFrom() const { return printFrom_; }
    int32_t printTo() const { return printTo_; }
    int16_t printFormat() const { return printFormat_; }
    bool printFlag() const { return printFlag_; }

private:
    template <typename F> void run(F&& operation);
    template <typename F> void change(F&& operation);

    QString file_;
    int32_t status_ = 0;
    std::unique_ptr<BookFile> bound_; // file_ as it was bound, when it is a readable image
    QString filter_;
    int32_t filterIndex_ = 0;
    int16_t flags_ = 0;
    int32_t printFrom_ = 1;
    int32_t printTo_ = 1;
    int16_t printFormat_ = 0;
    bool printFlag_ = true;
};

} // namespace imaging
