/*
 * Asks for one name and emits it only after its checks succeed. Save leads to validatePresetName()
 * instead of accept(), so a refusal shows a warning and leaves the dialog open with the typed text
 * for correction; Cancel closes it at once.
 */
#include "project/SavePresetDialog.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "common/Prompts.h"
#include "project/ProjectFileName.h"

SavePresetDialog::SavePresetDialog(QWidget *parent, const QStringList &p_existingProjects)
    : QDialog(parent)
    , ui(new Ui)
    , existingProjects(p_existingProjects)
{
    setupUi();
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &SavePresetDialog::validatePresetName);
}

SavePresetDialog::~SavePresetDialog()
{
    // Frees only the struct; the widgets are children of the dialog and go with it.
    delete ui;
}

void SavePresetDialog::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("SavePresetDialog"));
    setWindowModality(Qt::ApplicationModal);
    resize(281, 100);
    ui->verticalLayout = new QVBoxLayout(this);
    ui->verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    ui->lineEdit = new QLineEdit(this);
    ui->lineEdit->setObjectName(QStringLiteral("lineEdit"));
    ui->verticalLayout->addWidget(ui->lineEdit);
    ui->buttonBox = new QDialogButtonBox(this);
    ui->buttonBox->setObjectName(QStringLiteral("buttonBox"));
    ui->buttonBox->setOrientation(Qt::Horizontal);
    ui->buttonBox->setStandardButtons(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    ui->verticalLayout->addWidget(ui->buttonBox);
    retranslateUi();
}

void SavePresetDialog::retranslateUi()
{
    setWindowTitle(tr("Save Preset"));
}

void SavePresetDialog::validatePresetName()
{
    QString name;
    switch (projectFileName(ui->lineEdit->text(), &name)) {
    case ProjectNameCheck::Empty:
        Prompts::warning(this, tr("Save Preset"), tr("Please enter a preset name."));
        return;
    case ProjectNameCheck::LeavesFolder:
        Prompts::warning(this, tr("Save Preset"), projectNameLeavesFolderMessage());
        return;
    case ProjectNameCheck::Ok:
        break;
    }
    // Compares the finished file name, so typing "intro" is refused when "Intro.kvd" is listed.
    // Case is ignored because some file systems take both names for the same file.
    if (existingProjects.contains(name, Qt::CaseInsensitive)) {
        Prompts::warning(this, tr("Save Preset"), tr("This project already exists."));
        return;
    }
    // Emitted before accept(), so directly connected slots run before the dialog closes.
    emit savePresetAs(name);
    accept();
}
