/*
 * Builds the whole end-of-run box in the constructor, from top to bottom: icon and texts, the list
 * of problems, the Details switch, the buttons. A part that has nothing to say is left out or
 * hidden instead of standing empty. The report is read only while the box is built, and the
 * handlers work on copied strings, but they hold the Prompts object by reference, so it must
 * outlive the box. An open button ends the box only when the hand-over worked.
 */
#include "app/RunReportDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/Prompts.h"
#include "app/RunReport.h"

namespace quorvel::app {

RunReportDlg::RunReportDlg(const RunReport& report, Prompts& prompts, QWidget* parent) : QDialog(parent) {
    setObjectName("runReportDialog");
    setWindowTitle(report.stopped ? "Quorvel: run stopped" : "Quorvel: run finished");

    // Kept PDFs and a stopped run do not count as losses here; only problems and output errors do.
    const bool lost = !report.problems.isEmpty() || !report.outputErrors.isEmpty();
    auto* icon = new QLabel(this);
    // The written PDFs are looked at first: one PDF with a skipped page gives the warning icon,
    // while no PDF at all gives the critical one, whatever `lost` says.
    const QStyle::StandardPixmap picture =
        report.outputsWritten.isEmpty() ? QStyle::SP_MessageBoxCritical
                                        : (lost ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxInformation);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(picture, nullptr, this).pixmap(size, size));
    icon->setAlignment(Qt::AlignTop);

    auto* headline = new QLabel(report.Headline(), this);
    headline->setObjectName("reportHeadline");
    headline->setWordWrap(true);
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);
    auto* texts = new QVBoxLayout;
    texts->addWidget(headline);
    // With one PDF per image a single path would name just one of many, so none is shown. The test
    // for empty also guards first(), which needs a list with an entry.
    if (report.onePdf && !report.outputsWritten.isEmpty()) {
        auto* where = new QLabel(report.outputsWritten.first(), this);
        where->setObjectName("reportPath");
        where->setWordWrap(true);
        where->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(where);
    }
    if (!report.KindLine().isEmpty()) {
        auto* kind = new QLabel(report.KindLine(), this);
        kind->setObjectName("reportKind");
        texts->addWidget(kind);
    }
    if (!report.outputErrors.isEmpty()) {
        auto* errors = new QLabel(report.ErrorLine(), this);
        errors->setObjectName("reportErrors");
        errors->setWordWrap(true);
        texts->addWidget(errors);
    }
    if (!report.ProblemLine().isEmpty()) {
        auto* problems = new QLabel(report.ProblemLine(), this);
        problems->setObjectName("reportProblems");
        texts->addWidget(problems);
    }
    if (!report.outputsKept.isEmpty()) {
        auto* kept = new QLabel(report.KeptLine(), this);
        kept->setObjectName("reportKept");
        kept->setToolTip(report.outputsKept.join('\n'));
        texts->addWidget(kept);
    }
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addSpacing(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));
    top->addLayout(texts, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);

    // The files that gave no page, with the plain reason of each; Details adds the library's words.
    const QString plain = report.ProblemLines(false).join('\n');
    // Both texts are the same when no reason carries library words; the switch is then not made,
    // as it would change nothing.
    const QString full = report.ProblemLines(true).join('\n');
    details_ = new QPlainTextEdit(plain, this);
    details_->setObjectName("reportDetails");
    details_->setReadOnly(true);
    // Long paths wrap, so every reason stays in view.
    details_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    details_->setMinimumHeight(fontMetrics().height() * 6);
    // The list is created even when nothing was lost and merely hidden, so Details() has a widget
    // to return for each report.
    details_->setVisible(lost);
    layout->addWidget(details_, 1);
    if (full != plain) {
        auto* toggle = new QToolButton(this);
        toggle->setObjectName("reportDetailsToggle");
        toggle->setText("Details");
        toggle->setToolTip("Show what the image libraries said about each file");
        toggle->setCheckable(true);
        toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        toggle->setArrowType(Qt::RightArrow);
        toggle->setAutoRaise(true);
        // Both texts are captured by value because `report` is a reference that may be gone by the
        // time the user clicks.
        connect(toggle, &QToolButton::toggled, this, [this, toggle, plain, full](bool open) {
            toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
            details_->setPlainText(open ? full : plain);
        });
        layout->addWidget(toggle, 0, Qt::AlignLeft);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName("reportButtons");
    const QString pdf = report.PdfToOpen();
    const QString folder = report.FolderToOpen();
    if (!pdf.isEmpty()) {
        QPushButton* open = buttons->addButton("Open PDF", QDialogButtonBox::ActionRole);
        open->setObjectName("openPdfButton");
        connect(open, &QPushButton::clicked, this, [this, &prompts, pdf] {
            // accept() closes the box once the PDF was handed over; on failure the box stays open
            // behind the path prompt, so the other buttons can still be tried.
            if (prompts.OpenUrl(QUrl::fromLocalFile(pdf))) return accept();
            prompts.ShowPath(this, "No application opened the PDF. It is here:", pdf);
        });
    }
    if (!folder.isEmpty()) {
        QPushButton* open = buttons->addButton("Open Folder", QDialogButtonBox::ActionRole);
        open->setObjectName("openFolderButton");
        connect(open, &QPushButton::clicked, this, [this, &prompts, folder, pdf] {
            // When there is exactly one PDF, the file manager is asked to point it out; with
            // several, `pdf` is empty and the folder itself is opened.
            const bool shown = pdf.isEmpty() ? prompts.OpenUrl(QUrl::fromLocalFile(folder)) : prompts.ShowInFolder(pdf);
            if (shown) return accept();
            prompts.ShowPath(this, "No file manager opened the folder. It is here:", folder);
        });
    }
    // Close has the reject role in a button box, so it arrives here as rejected; without this
    // connection it would do nothing.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    buttons->button(QDialogButtonBox::Close)->setDefault(true);
    setMinimumWidth(fontMetrics().averageCharWidth() * 90);
}

}  // namespace quorvel::app
