#pragma once
// The Help page (F1): the window's keys, what each option does, and where the manuals are. Plain
// text in a scrolling view the window's own font draws, so it reads the same at any scale.
#include <QDialog>
#include <QString>

class QTextBrowser;

namespace quorvel::app {

class HelpDlg : public QDialog {
    Q_OBJECT
public:
    explicit HelpDlg(QWidget* parent = nullptr);

    // The page's text as HTML.
    static QString Html();
    QTextBrowser* Page() const { return page_; }

signals:
    // "About Quorvel" was pressed.
    void aboutRequested();

private:
    QTextBrowser* page_ = nullptr;
};

}  // namespace quorvel::app
