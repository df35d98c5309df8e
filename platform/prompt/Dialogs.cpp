/*
 * Builds the print dialog and the annotation-tool property dialog on top of Qt's standard dialogs
 * and turns the user's choices into plain answer structs. Both dialogs live on the stack, run
 * modally with exec, and their widgets are read only after the user accepts. The tool dialog edits
 * a copy of the properties and writes it back only on OK, so a cancelled dialog leaves the
 * caller's values unchanged. The colour and font pickers change that copy as soon as the user
 * chooses, while spin boxes and text fields are read once exec returns.
 */
#include "platform/prompt/Dialogs.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace prompt {

PrintAnswer showPrintDialog(QWidget* parent, const PrintRequest& request)
{
    QPrinter printer(QPrinter::HighResolution);
    // A page total of 0 or less counts as 1 here, so the dialog's range is never empty: pageTotal
    // 0 gives pages 1 to 1.
    printer.setFromTo(1, std::max(1, request.pageTotal));
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Drucken"));
    dialog.setMinMax(1, std::max(1, request.pageTotal));
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange
                      | QAbstractPrintDialog::PrintCurrentPage | QAbstractPrintDialog::PrintShowPageSize);
    // Qt proposes print.pdf in the home folder; the request knows a better place. Setting it on the
    // printer would choose the PDF file over the printer, so it goes into the dialog's field.
    if (!request.pdfFile.isEmpty()) {
        // When no child with this object name is found, the proposed file is dropped without
        // notice.
        if (auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename")))
            file->setText(request.pdfFile);
    }

    // The two options the program passes on unread: how large, and whether annotations go along.
    auto* options = new QWidget;
    options->setWindowTitle(QStringLiteral("Bild"));
    auto* layout = new QVBoxLayout(options);
    auto* fit = new QRadioButton(QStringLiteral("An Papiergröße anpassen"), options);
    auto* actual = new QRadioButton(QStringLiteral("Originalgröße"), options);
    auto* annotations = new QCheckBox(QStringLiteral("mit Anmerkungen"), options);
    // Fitted to the paper and with annotations are the preselected answers.
    fit->setChecked(true);
    annotations->setChecked(true);
    layout->addWidget(fit);
    layout->addWidget(actual);
    layout->addWidget(annotations);
    layout->addStretch(1);
    dialog.setOptionTabs({options});

    PrintAnswer answer;
    if (dialog.exec() != QDialog::Accepted)
        return answer;
    answer.accepted = true;
    // A typed range is passed on as given. The current page gives request.currentPage for both
    // ends, so page 7 yields from 7 and to 7. Every other choice covers page 1 to
    // request.pageTotal.
    switch (printer.printRange()) {
    case QPrinter::PageRange:
        answer.from = printer.fromPage();
        answer.to = printer.toPage();
        break;
    case QPrinter::CurrentPage:
        answer.from = answer.to = request.currentPage;
        break;
    default:
        answer.from = 1;
        answer.to = request.pageTotal;
        break;
    }
    answer.format = actual->isChecked() ? 1 : 0;
    answer.flag = annotations->isChecked();
    answer.printer = printer.printerName();
    // The file is reported only for PDF output, so an empty outputFile means a printer was chosen.
    if (printer.outputFormat() == QPrinter::PdfFormat)
        answer.outputFile = printer.outputFileName();
    answer.copies = printer.copyCount();
    return answer;
}

namespace {

// A button that shows its colour and lets the user choose another.
QPushButton* colourButton(QWidget* parent, QColor& colour, const QString& caption)
{
    // The button keeps a reference to colour, so colour must outlive it. Here colour is a field of
    // the tool dialog's local copy, which lives until the dialog function returns.
    auto* b = new QPushButton(caption, parent);
    auto show = [b, &colour] {
        // The colour shows as an 18-pixel stripe in the button's left border, drawn from the
        // colour's name.
        b->setStyleSheet(QStringLiteral("QPushButton { border-left: 18px solid %1; padding: 3px 8px; }")
                             .arg(colour.name()));
    };
    show();
    QObject::connect(b, &QPushButton::clicked, b, [b, &colour, show] {
        // An invalid colour means the colour dialog was cancelled, so the old colour and its
        // stripe stay.
        QColor chosen = QColorDialog::getColor(colour, b, QStringLiteral("Farbe"));
        if (chosen.isValid()) {
            colour = chosen;
            show();
        }
    });
    return b;
}

} // namespace

bool showToolDialog(QWidget* parent, ToolProperties& properties)
{
    // All controls edit this copy. The caller's properties are replaced only at the end, after OK.
    ToolProperties edited = properties;
    QDialog dialog(parent);
    dialog.setWindowTitle(properties.title);
    auto* form = new QFormLayout(&dialog);
    if (edited.hasColour)
        form->addRow(QStringLiteral("Farbe:"), colourButton(&dialog, edited.colour, QStringLiteral("Ändern...")));
    QSpinBox* width = nullptr;
    if (edited.hasLineWidth) {
        width = new QSpinBox(&dialog);
        // A stored width outside 1 to 200 is clamped by the spin box when set. On OK the clamped
        // value is what comes back.
        width->setRange(1, 200);
        width->setValue(edited.lineWidth);
        form->addRow(QStringLiteral("Linienbreite (Bildpunkte):"), width);
    }
    QSpinBox* transparency = nullptr;
    if (edited.hasTransparency) {
        transparency = new QSpinBox(&dialog);
        // Transparency is likewise clamped to 0 to 95 percent.
        transparency->setRange(0, 95);
        transparency->setSuffix(QStringLiteral(" %"));
        transparency->setValue(edited.transparency);
        form->addRow(QStringLiteral("Transparenz:"), transparency);
    }
    if (edited.hasFont) {
        auto* font = new QPushButton(&dialog);
        auto show = [font, &edited] {
            QFont f;
            f.fromString(edited.font);
            font->setText(QStringLiteral("%1, %2 pt").arg(f.family()).arg(f.pointSize()));
        };
        show();
        // The lambda captures edited and the dialog by reference. Both live until the function
        // returns, and clicks can only arrive during exec.
        QObject::connect(font, &QPushButton::clicked, &dialog, [&, show] {
            QFont f;
            f.fromString(edited.font);
            bool ok = false;
            // Only an accepted font dialog replaces the stored font string, which is kept in
            // QFont::toString form.
            QFont chosen = QFontDialog::getFont(&ok, f, &dialog, QStringLiteral("Schrift"));
            if (ok) {
                edited.font = chosen.toString();
                show();
            }
        });
        form->addRow(QStringLiteral("Schrift:"), font);
    }
    if (edited.hasNote)
        form->addRow(QStringLiteral("Notizfarbe:"),
                     colourButton(&dialog, edited.noteBackground, QStringLiteral("Ändern...")));
    QLineEdit* stamp = nullptr;
    QCheckBox* date = nullptr;
    if (edited.hasStamp) {
        stamp = new QLineEdit(edited.stampText, &dialog);
        date = new QCheckBox(QStringLiteral("mit Datum"), &dialog);
        date->setChecked(edited.stampDate);
        form->addRow(QStringLiteral("Stempeltext:"), stamp);
        form->addRow(QString(), date);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Spin box and text values are read only now. A null pointer marks a field this tool does not
    // offer, and that field keeps its value.
    if (width)
        edited.lineWidth = width->value();
    if (transparency)
        edited.transparency = transparency->value();
    if (stamp) {
        edited.stampText = stamp->text();
        edited.stampDate = date->isChecked();
    }
    // The whole copy is written back, including the colours and font chosen while the dialog was
    // open.
    properties = edited;
    return true;
}

} // namespace prompt
