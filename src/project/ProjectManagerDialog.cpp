/*
 * Offers file operations on one folder through a list and a column of buttons. The constructor
 * builds the widgets, settles the folder and then fills the list, which needs both earlier steps.
 * A slot takes the list's current row, a typed name or a chosen file, runs its checks and then
 * works on disk; the slots that change the folder rebuild the list from disk instead of editing
 * its rows. Duplicate, export and import share one copy routine that replaces its target, so the
 * callers decide beforehand whether a target may exist.
 */
#include "project/ProjectManagerDialog.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QListWidget>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "common/AtomicFileWrite.h"
#include "common/Logging.h"
#include "common/Prompts.h"
#include "common/RegularFile.h"
#include "project/ProjectFileName.h"
#include "project/ProjectStorage.h"
#include "project/ProjectXmlLimits.h"

namespace {

// addProject() looks for the template in the project folder itself under exactly this name. It is
// listed like the other *.kvd files there, and the leading "_" sorts it into the first group.
const QString blankTemplateName = QStringLiteral("_BlankProject.kvd");
const QString projectFilter = QStringLiteral("KVD Project (*.kvd)");

// Leaves the button without text, which retranslateUi() sets later. `parent` owns the button, so
// the caller need not delete it.
QPushButton *actionButton(QWidget *parent, const QString &objectName, const QString &icon)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(objectName);
    QIcon buttonIcon;
    buttonIcon.addFile(icon, QSize(), QIcon::Normal, QIcon::Off);
    button->setIcon(buttonIcon);
    button->setIconSize(QSize(24, 24));
    return button;
}

} // namespace

ProjectManagerDialog::ProjectManagerDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui)
{
    setupUi();
    // Has to run before refreshProjectList(): until then m_projectDir is a default QDir, which
    // means the current working directory.
    initializeProjectFolder();
    connect(ui->addProjectButton, &QPushButton::clicked, this, &ProjectManagerDialog::addProject);
    connect(ui->renameProjectButton, &QPushButton::clicked, this, &ProjectManagerDialog::renameProject);
    connect(ui->duplicateProjectButton, &QPushButton::clicked, this, &ProjectManagerDialog::duplicateProject);
    connect(ui->deleteProjectButton, &QPushButton::clicked, this, &ProjectManagerDialog::deleteProject);
    connect(ui->exportProjectButton, &QPushButton::clicked, this, &ProjectManagerDialog::exportProject);
    connect(ui->importProjectButton, &QPushButton::clicked, this, &ProjectManagerDialog::importProject);
    // The operations take effect on disk at once, so closing has nothing to confirm or undo and
    // simply ends the dialog as accepted.
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::accept);
    refreshProjectList();
}

ProjectManagerDialog::~ProjectManagerDialog()
{
    qCDebug(lcProject) << ">>> ProjectManagerDialog destructor START";
    // Frees only the struct of pointers. The widgets and layouts it points to belong to the dialog
    // and are destroyed by the base class afterwards, so they must not be deleted here.
    delete ui;
    qCDebug(lcProject) << ">>> ProjectManagerDialog destructor END";
}

QString ProjectManagerDialog::selectedProject() const
{
    return m_selectedProject;
}

void ProjectManagerDialog::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ProjectManagerDialog"));
    setMinimumSize(500, 350);

    ui->mainLayout = new QVBoxLayout(this);
    ui->mainLayout->setObjectName(QStringLiteral("mainLayout"));
    // Made without a parent because a widget takes a single top-level layout; addLayout() further
    // down hands it to mainLayout, which then owns it.
    ui->contentLayout = new QHBoxLayout();
    ui->contentLayout->setObjectName(QStringLiteral("contentLayout"));
    ui->contentLayout->setSpacing(12);

    ui->projectList = new QListWidget(this);
    ui->projectList->setObjectName(QStringLiteral("projectList"));
    ui->projectList->setMinimumSize(250, 250);
    // Equals the minimum width, so the list stays 250 pixels wide and only its height follows the
    // window.
    ui->projectList->setMaximumWidth(250);
    ui->contentLayout->addWidget(ui->projectList);

    ui->actionLayout = new QVBoxLayout();
    ui->actionLayout->setObjectName(QStringLiteral("actionLayout"));
    ui->actionLayout->setSpacing(6);
    ui->addProjectButton = actionButton(this, QStringLiteral("addProjectButton"), QStringLiteral(":/icon/plus"));
    ui->renameProjectButton = actionButton(this, QStringLiteral("renameProjectButton"), QStringLiteral(":/icon/rename"));
    ui->duplicateProjectButton =
        actionButton(this, QStringLiteral("duplicateProjectButton"), QStringLiteral(":/icon/duplicate"));
    ui->deleteProjectButton = actionButton(this, QStringLiteral("deleteProjectButton"), QStringLiteral(":/icon/delete"));
    ui->exportProjectButton = actionButton(this, QStringLiteral("exportProjectButton"), QStringLiteral(":/icon/export"));
    ui->importProjectButton = actionButton(this, QStringLiteral("importProjectButton"), QStringLiteral(":/icon/import"));
    for (QPushButton *button : {ui->addProjectButton, ui->renameProjectButton, ui->duplicateProjectButton,
                                ui->deleteProjectButton, ui->exportProjectButton, ui->importProjectButton})
        ui->actionLayout->addWidget(button);
    // Takes up the spare height, which keeps the buttons together at the top of the column.
    ui->actionLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    ui->contentLayout->addLayout(ui->actionLayout);
    ui->mainLayout->addLayout(ui->contentLayout);

    ui->bottomLayout = new QHBoxLayout();
    ui->bottomLayout->setObjectName(QStringLiteral("bottomLayout"));
    // Takes up the spare width, which pushes the Close button to the right edge.
    ui->bottomLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    ui->closeButton = new QPushButton(this);
    ui->closeButton->setObjectName(QStringLiteral("closeButton"));
    QIcon closeIcon;
    closeIcon.addFile(QStringLiteral(":/icon/x"), QSize(), QIcon::Normal, QIcon::Off);
    ui->closeButton->setIcon(closeIcon);
    ui->bottomLayout->addWidget(ui->closeButton);
    ui->mainLayout->addLayout(ui->bottomLayout);

    // Comes last because it dereferences every button created above.
    retranslateUi();
}

// Touches texts only, so it can be repeated on finished widgets, but not before setupUi() has
// created them.
void ProjectManagerDialog::retranslateUi()
{
    setWindowTitle(tr("Project Manager"));
    ui->addProjectButton->setText(tr("Add Project"));
    ui->renameProjectButton->setText(tr("Rename Project"));
    ui->duplicateProjectButton->setText(tr("Duplicate Project"));
    ui->deleteProjectButton->setText(tr("Delete Project"));
    ui->exportProjectButton->setText(tr("Export"));
    ui->importProjectButton->setText(tr("Import"));
    ui->closeButton->setText(tr("Close"));
}

void ProjectManagerDialog::initializeProjectFolder()
{
    qCDebug(lcProject) << ">>> initializeProjectFolder START";
    m_projectDir = QDir(projectFolderPath());
    // mkpath(".") creates the folder itself together with any missing parents, which covers a
    // first start. If the folder still does not exist afterwards, refreshProjectList() shows an
    // empty list.
    if (!m_projectDir.exists())
        m_projectDir.mkpath(QStringLiteral("."));
    qCDebug(lcProject) << ">>> initializeProjectFolder END:" << m_projectDir.absolutePath();
}

namespace {

// Copies a project file whole; an existing target is replaced only once the copy is complete.
bool copyProjectFile(const QString &source, const QString &target)
{
    // Only a regular file of a project's size is read: a FIFO or a device would never end.
    QFile in;
    // The limit is the one the XML check uses, 64 * 1024 * 1024 = 67108864 bytes; a file of
    // exactly that size is still copied. The content is not parsed, so the copy is byte for byte.
    if (!openRegularFile(in, source) || in.size() > ProjectXmlLimits::maxFileSize) {
        qCWarning(lcProject) << ">>> Not a project file that can be copied:" << source;
        return false;
    }
    const QByteArray content = in.readAll();
    // readAll() returns whatever it got before a read error, so without this test a shortened file
    // would be written as if it were complete.
    if (in.error() != QFileDevice::NoError)
        return false;
    QString error;
    if (!writeFileAtomically(target, content, &error)) {
        qCWarning(lcProject) << ">>> Unable to copy project:" << source << "to" << target << error;
        return false;
    }
    return true;
}

} // namespace

// Rebuilds the rows from the files now on disk. Clearing also drops the current row, so a slot
// that wants a certain row current afterwards has to set it again, as addProject() does.
void ProjectManagerDialog::refreshProjectList()
{
    ui->projectList->clear();
    if (!m_projectDir.exists()) {
        qCDebug(lcProject) << "Preset folder does not exist:" << m_projectDir.absolutePath();
        return;
    }
    const QStringList names = listProjectFiles(m_projectDir);
    ui->projectList->addItems(names);
    qCDebug(lcProject) << "Projects found:" << names;
    qCDebug(lcProject) << "List count:" << ui->projectList->count();
}

// Goes by the current row, not by m_selectedProject. The slots that work on an existing project
// treat an empty result as "nothing to do" and return without a message.
QString ProjectManagerDialog::currentProject() const
{
    const QListWidgetItem *item = ui->projectList->currentItem();
    return item ? item->text() : QString();
}

// Asks once and does not repeat the question: after a refused name the operator has to start the
// action again. Blank input ends like a cancel, without a warning. Callers need only test for an
// empty result, since an accepted name has at least its ".kvd" ending.
QString ProjectManagerDialog::askFileName(const QString &title, const QString &label, const QString &preset)
{
    bool ok = false;
    const QString typed = Prompts::getText(this, title, label, QLineEdit::Normal, preset, &ok);
    if (!ok)
        return QString();
    QString name;
    switch (projectFileName(typed, &name)) {
    case ProjectNameCheck::Ok:
        return name;
    case ProjectNameCheck::LeavesFolder:
        Prompts::warning(this, title, projectNameLeavesFolderMessage());
        break;
    case ProjectNameCheck::Empty:
        break;
    }
    return QString();
}

// Makes a new project by copying the blank template, so a new project starts with whatever the
// template holds.
void ProjectManagerDialog::addProject()
{
    const QString name = askFileName(tr("Add Project"), tr("Project name:"), QString());
    if (name.isEmpty())
        return;
    const QString path = m_projectDir.absoluteFilePath(name);
    // Gives this case its own message. QFile::copy() would not overwrite an existing file either,
    // so a file that appears after this test is still kept.
    if (QFileInfo::exists(path)) {
        Prompts::warning(this, tr("Add Project"), tr("This project already exists."));
        return;
    }
    const QString blankTemplate = m_projectDir.absoluteFilePath(blankTemplateName);
    if (!QFileInfo::exists(blankTemplate)) {
        Prompts::critical(this, tr("Add Project"), tr("The blank project template is missing:\n\n") + blankTemplate);
        return;
    }
    if (!QFile::copy(blankTemplate, path)) {
        Prompts::critical(this, tr("Add Project"), tr("Unable to create the project:\n\n") + path);
        return;
    }
    m_selectedProject = name;
    qCDebug(lcProject) << ">>> Project created:" << path;
    refreshProjectList();
    // The refresh has replaced all rows, so the new one is found by its text. It may be absent if
    // the folder changed in the meantime, hence the test before first().
    const QList<QListWidgetItem *> items = ui->projectList->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (!items.isEmpty())
        ui->projectList->setCurrentItem(items.first());
}

void ProjectManagerDialog::renameProject()
{
    const QString current = currentProject();
    if (current.isEmpty())
        return;
    qCDebug(lcProject) << ">>> Rename current item:" << current;
    // The present file name is offered for editing. Removing the ending does no harm: "Show 2"
    // comes back as "Show 2.kvd".
    const QString name = askFileName(tr("Rename Project"), tr("New name:"), current);
    if (name.isEmpty())
        return;
    const QString from = m_projectDir.absoluteFilePath(current);
    const QString to = m_projectDir.absoluteFilePath(name);
    // Another project of that name is never replaced (QFile::rename would refuse it anyway); a name
    // that only changes the letter case of the same file is a rename like any other.
    if (name != current && QFileInfo::exists(to) && QFileInfo(to) != QFileInfo(from)) {
        Prompts::warning(this, tr("Rename Project"), tr("This project already exists."));
        return;
    }
    // An unchanged name is not an error; it ends here without a message and leaves
    // m_selectedProject as it was.
    if (name == current)
        return;
    // Renaming does not read the content, so the size limit of copyProjectFile() plays no part
    // here.
    if (!QFile::rename(from, to)) {
        Prompts::critical(this, tr("Rename Project"), tr("Unable to rename the project:\n\n") + to);
        return;
    }
    m_selectedProject = name;
    refreshProjectList();
}

void ProjectManagerDialog::duplicateProject()
{
    const QString current = currentProject();
    if (current.isEmpty())
        return;
    // "Intro.kvd" becomes "Copy_Intro.kvd", and duplicating that gives "Copy_Copy_Intro.kvd".
    // Duplicating "Intro.kvd" a second time is refused below while its first copy exists.
    const QString copyName = QStringLiteral("Copy_") + current;
    const QString target = m_projectDir.absoluteFilePath(copyName);
    // Needed because copyProjectFile() replaces an existing target: without this test an earlier
    // copy, perhaps edited since, would be overwritten.
    if (QFileInfo::exists(target)) {
        Prompts::warning(this, tr("Duplicate Project"), tr("This project already exists."));
        return;
    }
    if (!copyProjectFile(m_projectDir.absoluteFilePath(current), target)) {
        Prompts::critical(this, tr("Duplicate Project"), tr("Unable to duplicate the project:\n\n") + target);
        return;
    }
    m_selectedProject = copyName;
    refreshProjectList();
}

void ProjectManagerDialog::deleteProject()
{
    const QString current = currentProject();
    if (current.isEmpty())
        return;
    // Only an explicit Yes goes on; any other answer keeps the file.
    if (Prompts::question(this, tr("Delete Project"), tr("Delete selected project?"),
                          QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // Removes the file for good instead of moving it to a trash folder. The list is rebuilt only
    // when the file is really gone.
    if (QFile::remove(m_projectDir.absoluteFilePath(current)))
        refreshProjectList();
}

// Leaves the list and m_selectedProject alone, because an export makes a copy for use elsewhere
// and does not change which project was touched here.
void ProjectManagerDialog::exportProject()
{
    const QString current = currentProject();
    if (current.isEmpty())
        return;
    const QString target = Prompts::getSaveFileName(this, tr("Export Project"), current, projectFilter);
    if (target.isEmpty())
        return;
    // The file dialog has asked whether to replace an existing file: the copy replaces it whole, or
    // leaves it as it was when the copy fails.
    if (!copyProjectFile(m_projectDir.absoluteFilePath(current), target))
        Prompts::critical(this, tr("Export Project"), tr("Unable to export the project:\n\n") + target);
}

void ProjectManagerDialog::importProject()
{
    const QString source = Prompts::getOpenFileName(this, tr("Import Project"), QString(), projectFilter);
    if (source.isEmpty())
        return;
    // The project keeps the file name it had at its source; the folder it came from is dropped.
    const QString name = QFileInfo(source).fileName();
    const QString target = m_projectDir.absoluteFilePath(name);
    // Guards the existing project, since copyProjectFile() would replace it. Choosing a file that
    // already lies in the project folder ends here too, as source and target are then the same
    // file.
    if (QFileInfo::exists(target)) {
        Prompts::warning(this, tr("Import Project"), tr("This project already exists."));
        return;
    }
    if (!copyProjectFile(source, target)) {
        Prompts::critical(this, tr("Import Project"), tr("Unable to import the project:\n\n") + source);
        return;
    }
    m_selectedProject = name;
    refreshProjectList();
}
