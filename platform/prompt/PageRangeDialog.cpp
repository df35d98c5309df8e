// The small dialog that asks which pages of a book a command works on.
#include "platform/prompt/Dialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace prompt {

std::optional<PageRangeAnswer> showPageRangeDialog(QWidget* parent, const PageRangeRequest& request)
{
    // A total below 1 counts as 1, and the current page is held within 1 to total. With a total of
    // 10, current page 0 shows as 1 and current page 12 shows as 10.
    const int total = std::max(1, request.pageTotal);
    const int shown = std::clamp(request.currentPage, 1, total);
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("frmSeitenbereich"));
    dialog.setWindowTitle(request.title.isEmpty() ? programTitle() : request.title);
    // Wide enough for its title ("Als durchsuchbares PDF speichern").
    dialog.setMinimumWidth(dialog.fontMetrics().horizontalAdvance(dialog.windowTitle()) + 160);
    auto* layout = new QVBoxLayout(&dialog);
    auto* all = new QRadioButton(QStringLiteral("&Alle Seiten (1 bis %1)").arg(total), &dialog);
    auto* current = new QRadioButton(QStringLiteral("A&ktuelle Seite (%1)").arg(shown), &dialog);
    auto* some = new QRadioButton(QStringLiteral("&Seiten"), &dialog);
    auto* from = new QSpinBox(&dialog);
    auto* to = new QSpinBox(&dialog);
    // Both boxes accept only page numbers within the book, so a typed number can never leave it.
    for (QSpinBox* box : {from, to})
        box->setRange(1, total);
    // These values are set before the boxes are connected below, so presetting them does not
    // switch the choice away from all pages.
    from->setValue(shown);
    to->setValue(total);
    all->setChecked(true);
    auto* range = new QHBoxLayout;
    range->addWidget(some);
    range->addWidget(new QLabel(QStringLiteral("von"), &dialog));
    range->addWidget(from);
    range->addWidget(new QLabel(QStringLiteral("bis"), &dialog));
    range->addWidget(to);
    range->addStretch(1);
    layout->addWidget(all);
    layout->addWidget(current);
    layout->addLayout(range);
    // Typing a page number means that range.
    for (QSpinBox* box : {from, to})
        QObject::connect(box, &QSpinBox::valueChanged, some, [some] { some->setChecked(true); });
    QCheckBox* annotations = nullptr;
    if (request.offerAnnotations) {
        annotations = new QCheckBox(QStringLiteral("mit Anmerkungen"), &dialog);
        // Annotations go along unless the user clears the box.
        annotations->setChecked(true);
        layout->addWidget(annotations);
    }
    QCheckBox* redo = nullptr;
    if (!request.redoText.isEmpty()) {
        redo = new QCheckBox(request.redoText, &dialog);
        layout->addWidget(redo);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);

    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    PageRangeAnswer answer;
    if (current->isChecked()) {
        // The current page gives one page: a total of 10 with page 4 on view answers 4 to 4.
        answer.first = answer.last = shown;
    } else if (some->isChecked()) {
        // A range typed backwards is the same pages.
        answer.first = std::min(from->value(), to->value());
        answer.last = std::max(from->value(), to->value());
    } else {
        answer.first = 1;
        answer.last = total;
    }
    // A box that was not offered reads as false, so an empty redoText always gives redo false.
    answer.withAnnotations = annotations && annotations->isChecked();
    answer.redo = redo && redo->isChecked();
    return answer;
}

} // namespace prompt
