/*
 * Builds the "Gehe zu" dialog with two framed page fields, one for single-page and one for
 * double-page numbering, and OK and Abbrechen buttons. The caller runs prepare first, which
 * enables, fills and focuses one field and disables the other. Enter in txtPageNo accepts the
 * dialog. Enter in Text1 only converts its number with Blatt(leadingNumber(...)) into txtPageNo,
 * without closing. Rejecting by any route empties both fields, so an empty txtPageNo tells the
 * caller nothing is to be jumped to.
 */
#include "viewer/frmGotoDlg.h"
#include "viewer/PageField.h"
#include "viewer/Pagination.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace viewer {

frmGotoDlg::frmGotoDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmGotoDlg"));
    setWindowTitle(QStringLiteral("Gehe zu"));
    auto* layout = new QVBoxLayout(this);
    // The new field is written through the reference into the member pointer. Both frames must be
    // built before the connects below, which use txtPageNo and Text1.
    auto frameWith = [&](const QString& title, PageField*& fieldOut, const char* name) {
        auto* frame = new QGroupBox(title, this);
        auto* row = new QHBoxLayout(frame);
        row->addWidget(new QLabel(QStringLiteral("Gehe zu Seite"), frame));
        fieldOut = new PageField(frame);
        fieldOut->setObjectName(QString::fromLatin1(name));
        row->addWidget(fieldOut);
        layout->addWidget(frame);
    };
    frameWith(QStringLiteral("Einzelseiten"), txtPageNo, "txtPageNo");
    frameWith(QStringLiteral("Doppelseiten (Bücher)"), Text1, "Text1");
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    auto* cancelButton = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancelButton->setObjectName(QStringLiteral("cmdCancel"));
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Connected to this class's reject, not QDialog's, so Abbrechen also clears both fields.
    connect(cancelButton, &QPushButton::clicked, this, &frmGotoDlg::reject);
    connect(txtPageNo, &PageField::entered, this, &QDialog::accept);
    // The double-page number is turned into a single-page number and put into txtPageNo; the
    // dialog stays open until OK or Enter in txtPageNo.
    connect(Text1, &PageField::entered, this,
            [this] { txtPageNo->setText(QString::number(Blatt(leadingNumber(Text1->text())))); });
}

void frmGotoDlg::prepare(bool singlePage, const QString& pageText)
{
    // singlePage true makes txtPageNo the active field and Text1 the disabled one; false swaps
    // them.
    PageField* active = singlePage ? txtPageNo : Text1;
    PageField* other = singlePage ? Text1 : txtPageNo;
    active->setEnabled(true);
    active->setText(pageText);
    active->selectAll();
    active->setFocus();
    other->setEnabled(false);
}

void frmGotoDlg::reject()
{
    txtPageNo->clear();
    Text1->clear();
    QDialog::reject();
}

} // namespace viewer
