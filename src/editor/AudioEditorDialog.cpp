/*
 * Lets the operator see and change the stored path of the audio editor. m_editorPath is the
 * dialog's working copy: the constructor loads it, setNewEditor() and resetEditor() change it, and
 * refresh() must follow each change to show it. A chosen path reaches the settings only through
 * saveEditor() on OK, while a reset clears them at once, so Cancel does not bring the old path
 * back.
 */
#include "editor/AudioEditorDialog.h"

#include <QDebug>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "common/Logging.h"
#include "common/Prompts.h"
#include "editor/AudioEditorPath.h"

AudioEditorDialog::AudioEditorDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui)
{
    setupUi();
    m_editorPath = loadAudioEditorPath();
    qCDebug(lcEditor) << "Loaded editor:" << m_editorPath;
    // Comes after setupUi(), as it writes to the widgets made there and replaces the status text
    // they start with.
    refresh();
    connect(ui->setButton, &QPushButton::clicked, this, &AudioEditorDialog::setNewEditor);
    connect(ui->resetButton, &QPushButton::clicked, this, &AudioEditorDialog::resetEditor);
    connect(ui->okButton, &QPushButton::clicked, this, &AudioEditorDialog::saveEditor);
    connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

AudioEditorDialog::~AudioEditorDialog()
{
    // Frees just the struct of pointers; the widgets are children of the dialog, and Qt deletes
    // them with it.
    delete ui;
}

void AudioEditorDialog::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("AudioEditorDialog"));
    setMinimumWidth(500);

    ui->verticalLayout = new QVBoxLayout(this);
    ui->verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    ui->titleLabel = new QLabel(this);
    ui->titleLabel->setObjectName(QStringLiteral("titleLabel"));
    ui->titleLabel->setAlignment(Qt::AlignCenter);
    ui->verticalLayout->addWidget(ui->titleLabel);

    ui->editorPathEdit = new QLineEdit(this);
    ui->editorPathEdit->setObjectName(QStringLiteral("editorPathEdit"));
    // Read-only, so the operator changes the path through the buttons alone and m_editorPath
    // cannot differ from typed text.
    ui->editorPathEdit->setReadOnly(true);
    ui->verticalLayout->addWidget(ui->editorPathEdit);

    ui->statusLabel = new QLabel(this);
    ui->statusLabel->setObjectName(QStringLiteral("statusLabel"));
    ui->statusLabel->setAlignment(Qt::AlignCenter);
    ui->verticalLayout->addWidget(ui->statusLabel);

    ui->buttonLayout = new QHBoxLayout();
    ui->buttonLayout->setObjectName(QStringLiteral("buttonLayout"));
    ui->setButton = new QPushButton(this);
    ui->setButton->setObjectName(QStringLiteral("setButton"));
    ui->buttonLayout->addWidget(ui->setButton);
    ui->resetButton = new QPushButton(this);
    ui->resetButton->setObjectName(QStringLiteral("resetButton"));
    ui->buttonLayout->addWidget(ui->resetButton);
    ui->verticalLayout->addLayout(ui->buttonLayout);

    // Takes up spare height, which keeps the OK row at the bottom.
    ui->verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    ui->bottomLayout = new QHBoxLayout();
    ui->bottomLayout->setObjectName(QStringLiteral("bottomLayout"));
    ui->bottomLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    ui->okButton = new QPushButton(this);
    ui->okButton->setObjectName(QStringLiteral("okButton"));
    ui->bottomLayout->addWidget(ui->okButton);
    ui->cancelButton = new QPushButton(this);
    ui->cancelButton->setObjectName(QStringLiteral("cancelButton"));
    ui->bottomLayout->addWidget(ui->cancelButton);
    ui->verticalLayout->addLayout(ui->bottomLayout);

    retranslateUi();
}

void AudioEditorDialog::retranslateUi()
{
    setWindowTitle(tr("Manage Audio Editor"));
    ui->titleLabel->setText(tr("Current Audio Editor"));
    // Stands only until refresh() runs: a call of retranslateUi() by itself would leave this text
    // beside a stored path.
    ui->statusLabel->setText(tr("No Audio Editor configured"));
    ui->setButton->setText(tr("Set New..."));
    ui->resetButton->setText(tr("Reset"));
    ui->okButton->setText(tr("OK"));
    ui->cancelButton->setText(tr("Cancel"));
}

void AudioEditorDialog::refresh()
{
    if (m_editorPath.isEmpty()) {
        ui->editorPathEdit->setText(tr("No editor configured"));
        ui->statusLabel->clear();
    } else {
        ui->editorPathEdit->setText(m_editorPath);
        // The name alone, so /opt/tools/editor shows as "editor" under its full path.
        ui->statusLabel->setText(QFileInfo(m_editorPath).fileName());
    }
}

void AudioEditorDialog::setNewEditor()
{
    const QString chosen = Prompts::getOpenFileName(this, tr("Select Audio Editor"));
    // An empty answer means nothing was chosen; the present path stays.
    if (chosen.isEmpty())
        return;
    m_editorPath = chosen;
    refresh();
}

void AudioEditorDialog::resetEditor()
{
    clearAudioEditorPath();
    m_editorPath.clear();
    refresh();
    Prompts::information(this, tr("Audio Editor"), tr("Audio editor reset done!"), QMessageBox::Ok);
}

void AudioEditorDialog::saveEditor()
{
    qCDebug(lcEditor) << "Saving editor:" << m_editorPath;
    // After a reset this stores an empty string under the key again; loadAudioEditorPath() gives
    // an empty path either way.
    saveAudioEditorPath(m_editorPath);
    accept();
}
