#pragma once

#include <QColor>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPoint>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QWidget;

// The one place through which the program asks the operator something modal: message boxes, input,
// colour and file dialogs, its own dialogs and pop-up menus. In production every call goes straight to
// the real Qt dialog with the given title and text; a test installs a handler and answers instead, so
// no test ever waits on a human.
class Prompts
{
public:
    enum class Kind {
        Information,
        Warning,
        Critical,
        Question,
        About,
        Text,
        Color,
        OpenFile,
        SaveFile,
        Dialog,
        MessageBox,
        Menu
    };

    struct Request {
        Kind kind = Kind::Information;
        QWidget *parent = nullptr;
        QString title;       // window title, dialog caption
        QString text;        // message text, input label
        QString value;       // preset text of an input, proposed file name or folder
        QString filter;      // file dialog filter
        QColor color;        // initial colour of a colour dialog
        QMessageBox::StandardButtons buttons = QMessageBox::NoButton;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QDialog *dialog = nullptr;       // Kind::Dialog and Kind::MessageBox
        QMenu *menu = nullptr;           // Kind::Menu
        QPoint position;                 // Kind::Menu
    };

    struct Reply {
        QMessageBox::StandardButton button = QMessageBox::NoButton; // message boxes
        bool accepted = false;                                      // input and file dialogs
        QString text;                                               // input text, chosen file
        QColor color;                                               // colour dialog (invalid = cancelled)
        QAction *action = nullptr;                                  // menus (null = nothing chosen)
    };

    // For Kind::Dialog and Kind::MessageBox the handler works the dialog itself (fills fields, clicks a
    // button, accepts or rejects it); the call then returns the dialog's result. The reply is unused.
    using Handler = std::function<Reply(const Request &)>;

    static void setHandler(Handler handler);
    static bool hasHandler();

    static QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
                                                   QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                   QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                               QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                               QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static void about(QWidget *parent, const QString &title, const QString &text);

    static QString getText(QWidget *parent, const QString &title, const QString &label,
                           QLineEdit::EchoMode echo = QLineEdit::Normal, const QString &text = QString(),
                           bool *ok = nullptr);
    static QColor getColor(const QColor &initial, QWidget *parent, const QString &title);
    static QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir = QString(),
                                   const QString &filter = QString());
    static QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir = QString(),
                                   const QString &filter = QString());

    // Runs one of the program's own dialogs modally and returns its result.
    static int exec(QDialog *dialog);
    // Runs a message box built by the caller (custom buttons) modally and returns exec()'s result;
    // the caller reads clickedButton() afterwards.
    static int exec(QMessageBox *box);
    // Runs a pop-up menu at a global position and returns the chosen action, or null.
    static QAction *exec(QMenu *menu, const QPoint &position);
};
