#pragma once
// The end-of-run summary: what was written, the existing PDFs kept, and every input that gave no
// page with its plain reason in a list; Details adds the words of the library that read the file.
// "Open PDF" and "Open Folder" hand the result to the desktop, and when no application takes it
// say so and offer the path to copy; Close ends the box.
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace quorvel::app {

class Prompts;
struct RunReport;

class RunReportDlg : public QDialog {
    Q_OBJECT
public:
    RunReportDlg(const RunReport& report, Prompts& prompts, QWidget* parent = nullptr);

    QPlainTextEdit* Details() const { return details_; }

private:
    QPlainTextEdit* details_ = nullptr;
};

}  // namespace quorvel::app
