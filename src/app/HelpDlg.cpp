/*
 * Shows the built-in help as one scrolling page with a Close and an About button. The page is put
 * together from fixed English text as an HTML string, with tables for the keys and the options,
 * and is loaded once when the dialog is constructed. The dialog does not open the About window
 * itself: it emits a signal, and whoever created the dialog decides what follows.
 */
#include "app/HelpDlg.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace quorvel::app {

// Builds the page afresh on each call, without needing a dialog. The sections appear in the order
// in which they are appended, and the text is read as HTML, so a literal < or & added here has to
// be written as an entity.
QString HelpDlg::Html() {
    struct Row {
        const char* what;
        const char* text;
    };
    // Makes one two-column table from pairs of term and explanation. The rows hold bare pointers,
    // which is enough because string literals last as long as the program.
    const auto table = [](std::initializer_list<Row> rows) {
        QString html = "<table cellspacing='0' cellpadding='3'>";
        for (const Row& row : rows) {
            // Both texts are filled in by one arg call, so a %1 or %2 inside a term or an
            // explanation would stay as written. The fixed width of the first column gives both
            // tables the same division, whatever the length of their terms.
            html += QString("<tr><td valign='top' width='35%'><b>%1</b></td><td>%2</td></tr>").arg(row.what, row.text);
        }
        return html + "</table>";
    };
    QString html = "<h3>Quorvel</h3><p>Turns images (TIFF, JPEG, PNG, BMP, PNM, GIF, WebP, HEIC/AVIF, JPEG 2000) into PDF "
                   "files: add them to the list, put them in order, choose the options and press Build PDF.</p>";
    html += "<h4>Keys</h4>";
    // These keys are typed by hand and not read from the actions. The row with Alt+Home to Alt+End
    // repeats what the FileListCommands constructor binds, so a change of keys there has to be
    // made here as well.
    html += table({
        {"Alt+B", "Build PDF"},
        {"Alt+A", "Add Files"},
        {"Alt+F", "Add Folder (its image files, not those of its subfolders)"},
        {"Alt+R, Delete", "Remove the selected files from the list"},
        {"Alt+C", "Clear the list (asks first)"},
        {"Alt+Home, Alt+Up, Alt+Down, Alt+End", "Move the selected file to the top, up, down, to the bottom (in the list)"},
        {"F1", "This page"},
        {"Tab, Shift+Tab", "Next, previous control"},
    });
    html += "<p>A click on a column header sorts the list by that column; a second click reverses the order. Files and "
            "folders can be dropped onto the list, and rows dragged to another place. While a PDF is being built the "
            "list and the options stay as they were when Build PDF was pressed.</p>";
    html += "<h4>Options</h4>";
    // The terms are plain text with no tie to the controls they describe; renaming an option in
    // the window leaves its row here unchanged.
    html += table({
        {"PDF Information", "Title, Subject, Author and Creator written into the PDF's document properties."},
        {"All images in one PDF", "Every page of every file goes into one PDF, in the list's order. Bookmarks: none, "
                                  "one per page (its number), or one per file (its name)."},
        {"One PDF per image", "Each file becomes its own PDF, named after it, in the \"Save PDF to\" folder (created "
                              "when it does not exist). When some of those PDFs exist already, Quorvel asks once "
                              "whether to replace them or skip their images."},
        {"JBIG2 for black-and-white pages", "Bilevel pages are coded as JBIG2 (smaller) instead of CCITT "
                                                      "Group 4."},
        {"Size", "Image size: each page is as large as its image. A paper size gives every page that size."},
        {"Auto landscape", "With a paper size: a wide image gets a landscape page."},
        {"Scale", "How the image meets the area inside the margins: fit the whole image, fill the area (edges cut), "
                  "stretch it, or shrink large images only."},
        {"Margin", "An empty border on every side, 0 to 100 mm."},
        {"Turn photos upright", "Show photos as the camera held them (their EXIF orientation)."},
        {"Archival PDF (PDF/A-2)", "Documents for long-term keeping (PDF/A-2): the document's description, colour "
                                   "profiles and a file identifier are embedded; the pictures stay as they are. "
                                   "With OCR the documents state that their text can be searched (PDF/A-2u)."},
        {"Make text searchable (OCR)", "The words on each page are read (Tesseract) and laid as invisible text over "
                                       "the picture, so the PDF can be searched and its text copied. The pictures "
                                       "stay as they are. Reading takes a few seconds a page."},
        {"Language", "The languages of the text; tick several for pages that mix them (English and German, say). "
                     "Languages are the Tesseract data installed on this system: Debian packages "
                     "tesseract-ocr-LANG (tesseract-ocr-deu for German)."},
        {"Turn pages upright", "With OCR: pages found lying on their side or upside down are shown upright; the "
                               "picture stays as it is."},
    });
    html += "<h4>The manual</h4><p>The manual pages <b>quorvel</b>(1) and <b>quorvel-cli</b>(1) come with the package: "
            "<code>man quorvel</code>, <code>man quorvel-cli</code>. Every function of the window is also available "
            "from the shell with <code>quorvel-cli</code> (<code>quorvel-cli --help</code> lists its options). The "
            "settings are kept in <code>~/.config/Quorvel/Common.conf</code>.</p>";
    return html;
}

HelpDlg::HelpDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("helpDialog");
    setWindowTitle("Quorvel Help");
    page_ = new QTextBrowser(this);
    page_->setObjectName("helpPage");
    // Keeps the browser from following a link itself, which would replace the help text with the
    // link's target.
    page_->setOpenLinks(false);
    page_->setHtml(Html());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName("helpButtons");
    // The action role neither accepts nor rejects the dialog, so the help stays open when this
    // button is pressed.
    QPushButton* about = buttons->addButton("&About Quorvel", QDialogButtonBox::ActionRole);
    about->setObjectName("helpAboutButton");
    // One signal is connected straight to another, so a click has an effect only when something
    // listens to aboutRequested.
    connect(about, &QPushButton::clicked, this, &HelpDlg::aboutRequested);
    // Close has the reject role, so the button box reports it as rejected; without this connection
    // the button would leave the dialog open.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    // The stretch factor gives the page the height gained when the dialog is enlarged, while the
    // buttons keep theirs.
    layout->addWidget(page_, 1);
    layout->addWidget(buttons);
    const QFontMetrics metrics(font());
    // The starting size follows the font, and the user can still change it. With an average
    // character 7 pixels wide and a height of 16, the dialog opens at 630 by 576.
    resize(metrics.averageCharWidth() * 90, metrics.height() * 36);
}

}  // namespace quorvel::app
