#pragma once
// The end-of-run summary: what was written, and every input that gave no page with its reason in
// a details list the user can unfold. "Open PDF" and "Open Folder" hand the result to the
// desktop; Close ends the box.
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
