#pragma once
// The About box: the program's icon, name, version and what it does, and an OK button.
#include <QDialog>

namespace quorvel::app {

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace quorvel::app
