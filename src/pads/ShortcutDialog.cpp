/*
 * Builds a small fixed-size prompt with an icon beside a text, and closes it with the first key
 * press that carries no modifier. The constructor creates the widgets and then sets their texts,
 * so the text function relies on the labels being there. The key handler stores the key code for
 * the caller to read after the dialog has accepted.
 */
#include "pads/ShortcutDialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

ShortcutDialog::ShortcutDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui)
{
    setupUi();
}

ShortcutDialog::~ShortcutDialog()
{
    // Frees only the struct of pointers; the labels and layouts belong to the dialog as its
    // children and go with it.
    delete ui;
}

void ShortcutDialog::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ShortcutDialog"));
    setFixedSize(200, 130);

    ui->verticalLayout = new QVBoxLayout(this);
    ui->verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    ui->verticalLayout->setContentsMargins(8, 8, 8, 8); // room for the text in the small fixed size
    // This stretch and the one after the row share the spare height equally, which keeps the row
    // centred vertically.
    ui->verticalLayout->addStretch();

    ui->horizontalLayout = new QHBoxLayout();
    ui->horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    ui->horizontalLayout->setSpacing(0); // the 10 px between icon and text are all there is
    ui->iconLabel = new QLabel(this);
    ui->iconLabel->setObjectName(QStringLiteral("iconLabel"));
    ui->iconLabel->setFixedSize(40, 40);
    const QPixmap icon(QStringLiteral(":/icon/shortcut"));
    // Without the icon resource the label stays empty but keeps its 40 px, so the text does not
    // shift.
    if (!icon.isNull())
        ui->iconLabel->setPixmap(icon.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    ui->horizontalLayout->addWidget(ui->iconLabel);
    ui->horizontalLayout->addSpacing(10);
    ui->textLabel = new QLabel(this);
    ui->textLabel->setObjectName(QStringLiteral("textLabel"));
    ui->textLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ui->horizontalLayout->addWidget(ui->textLabel);
    ui->verticalLayout->addLayout(ui->horizontalLayout);

    ui->verticalLayout->addStretch();
    retranslateUi();
}

void ShortcutDialog::retranslateUi()
{
    setWindowTitle(tr("Assign shortcut"));
    ui->textLabel->setText(tr("Press a keyboard key\nto assign shortcut."));
}

void ShortcutDialog::keyPressEvent(QKeyEvent *event)
{
    // Replaces QDialog's own handling, so Escape and Return are captured like any other bare key.
    if (event->modifiers() != Qt::NoModifier) {
        // The dialog stays open and m_key is untouched. Keypad keys come with Qt::KeypadModifier,
        // so they end here too.
        event->ignore();
        return;
    }
    // Stored before accept(), which ends exec() and emits signals whose receivers may already ask
    // for key().
    m_key = event->key();
    event->accept();
    accept();
}
