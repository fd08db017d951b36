/*
 * Sends each modal question either to the installed handler or to the matching Qt dialog. Each
 * asking call tests the one shared handler slot; when it is filled, the call packs its arguments
 * into a Request and takes the answer from the Reply or, for dialogs and message boxes built by
 * the caller, from the widget itself. The four plain message boxes share askBox() and the two file
 * dialogs share askFileName(), while the rest build their requests in place. The slot has no lock,
 * and a handler stays in force until setHandler() replaces it.
 */
#include "common/Prompts.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QAction>
#include <QMenu>

namespace {

// The handler is a function-local static, so it is built on first use, whatever the order in which
// other static objects start. An empty function means that the real dialogs are used.
Prompts::Handler &handlerSlot()
{
    static Prompts::Handler handler;
    return handler;
}

// With a handler installed, its button is returned as it stands: it is not compared with
// `buttons`, and a default Reply gives NoButton.
QMessageBox::StandardButton askBox(Prompts::Kind kind, QWidget *parent, const QString &title, const QString &text,
                                   QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    if (handlerSlot()) {
        Prompts::Request request;
        request.kind = kind;
        request.parent = parent;
        request.title = title;
        request.text = text;
        request.buttons = buttons;
        request.defaultButton = defaultButton;
        return handlerSlot()(request).button;
    }
    switch (kind) {
    case Prompts::Kind::Warning:
        return QMessageBox::warning(parent, title, text, buttons, defaultButton);
    case Prompts::Kind::Critical:
        return QMessageBox::critical(parent, title, text, buttons, defaultButton);
    case Prompts::Kind::Question:
        return QMessageBox::question(parent, title, text, buttons, defaultButton);
    // Kind::Information lands here; the callers pass no kind beyond it and the three cases above.
    default:
        return QMessageBox::information(parent, title, text, buttons, defaultButton);
    }
}

} // namespace

// Passing an empty function, such as Handler(), brings the real dialogs back.
void Prompts::setHandler(Handler handler)
{
    handlerSlot() = std::move(handler);
}

bool Prompts::hasHandler()
{
    return static_cast<bool>(handlerSlot());
}

QMessageBox::StandardButton Prompts::information(QWidget *parent, const QString &title, const QString &text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton)
{
    return askBox(Kind::Information, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton Prompts::warning(QWidget *parent, const QString &title, const QString &text,
                                             QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton)
{
    return askBox(Kind::Warning, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton Prompts::critical(QWidget *parent, const QString &title, const QString &text,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton)
{
    return askBox(Kind::Critical, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton Prompts::question(QWidget *parent, const QString &title, const QString &text,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton)
{
    return askBox(Kind::Question, parent, title, text, buttons, defaultButton);
}

void Prompts::about(QWidget *parent, const QString &title, const QString &text)
{
    if (handlerSlot()) {
        Request request;
        request.kind = Kind::About;
        request.parent = parent;
        request.title = title;
        request.text = text;
        // The reply is dropped, because an about box has no answer to give.
        handlerSlot()(request);
        return;
    }
    QMessageBox::about(parent, title, text);
}

// A handler gets the label in `text` and the preset in `value`; the echo mode is not passed on.
QString Prompts::getText(QWidget *parent, const QString &title, const QString &label, QLineEdit::EchoMode echo,
                         const QString &text, bool *ok)
{
    if (handlerSlot()) {
        Request request;
        request.kind = Kind::Text;
        request.parent = parent;
        request.title = title;
        request.text = label;
        request.value = text;
        const Reply reply = handlerSlot()(request);
        // `ok` may be null. It is what tells an accepted empty text from a cancelled input, since
        // both return an empty string.
        if (ok)
            *ok = reply.accepted;
        return reply.accepted ? reply.text : QString();
    }
    return QInputDialog::getText(parent, title, label, echo, text, ok);
}

QColor Prompts::getColor(const QColor &initial, QWidget *parent, const QString &title)
{
    if (handlerSlot()) {
        Request request;
        request.kind = Kind::Color;
        request.parent = parent;
        request.title = title;
        request.color = initial;
        // `accepted` is not read here: a handler that leaves the colour unset returns an invalid
        // QColor, which is also what QColorDialog gives on cancel.
        return handlerSlot()(request).color;
    }
    return QColorDialog::getColor(initial, parent, title);
}

namespace {

// A file dialog answered by the test handler.
QString askFileName(Prompts::Kind kind, QWidget *parent, const QString &caption, const QString &dir,
                    const QString &filter)
{
    // The slot is called below without a test, so both callers check for a handler first; calling
    // an empty std::function would throw.
    Prompts::Request request;
    request.kind = kind;
    request.parent = parent;
    request.title = caption;
    request.value = dir;
    request.filter = filter;
    const Prompts::Reply reply = handlerSlot()(request);
    // Text given without `accepted` is dropped, so a refusal looks like a cancelled dialog: an
    // empty path.
    return reply.accepted ? reply.text : QString();
}

} // namespace

QString Prompts::getOpenFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    if (handlerSlot())
        return askFileName(Kind::OpenFile, parent, caption, dir, filter);
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString Prompts::getSaveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    if (handlerSlot())
        return askFileName(Kind::SaveFile, parent, caption, dir, filter);
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

int Prompts::exec(QDialog *dialog)
{
    // A null dialog counts as rejected, and the handler is not asked.
    if (!dialog)
        return QDialog::Rejected;
    if (handlerSlot()) {
        Request request;
        request.kind = Kind::Dialog;
        request.parent = dialog->parentWidget();
        request.title = dialog->windowTitle();
        request.dialog = dialog;
        handlerSlot()(request);
        // The result is whatever accept(), reject() or done() left during the handler's work. A
        // new dialog that the handler does not touch still holds 0, which is QDialog::Rejected.
        return dialog->result();
    }
    return dialog->exec();
}

int Prompts::exec(QMessageBox *box)
{
    // QDialog::Rejected is 0, the same value as QMessageBox::NoButton.
    if (!box)
        return QDialog::Rejected;
    if (handlerSlot()) {
        Request request;
        request.kind = Kind::MessageBox;
        request.parent = box->parentWidget();
        request.title = box->windowTitle();
        request.text = box->text();
        request.dialog = box;
        handlerSlot()(request);
        return box->result();
    }
    return box->exec();
}

QAction *Prompts::exec(QMenu *menu, const QPoint &position)
{
    if (!menu)
        return nullptr;
    // This branch does not open the menu, so its aboutToShow signal does not fire unless the
    // handler shows it.
    if (handlerSlot()) {
        Request request;
        request.kind = Kind::Menu;
        request.parent = menu->parentWidget();
        request.title = menu->title();
        request.menu = menu;
        request.position = position;
        QAction *chosen = handlerSlot()(request).action;
        if (chosen)
            chosen->trigger(); // as QMenu::exec does for the chosen entry
        return chosen;
    }
    return menu->exec(position);
}
