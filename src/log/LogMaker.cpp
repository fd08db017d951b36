#include "log/LogMaker.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QTimer>
#include <QVBoxLayout>

#include "common/Prompts.h"
#include "log/EventLog.h"
#include "log/EventLogNotifier.h"

namespace {

// A cell shows control characters as the log writes them, escaped, also in lines written by others.
QTableWidgetItem *readOnlyItem(const QString &text)
{
    auto *item = new QTableWidgetItem(escapeLogText(text));
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

LogMaker::LogMaker(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui)
{
    setupUi();
    connect(ui->clearLogButton, &QPushButton::clicked, this, &LogMaker::clearLog);
    connect(ui->updateLogButton, &QPushButton::clicked, this, &LogMaker::updateLog);
    connect(ui->copyLogButton, &QPushButton::clicked, this, &LogMaker::copyLog);
    connect(ui->closeButton, &QPushButton::clicked, this, &LogMaker::closeLog);
    // Lines written while the viewer is open are added as they come, a burst of them in one go.
    m_followTimer = new QTimer(this);
    m_followTimer->setObjectName(QStringLiteral("followTimer"));
    m_followTimer->setSingleShot(true);
    m_followTimer->setInterval(50);
    connect(m_followTimer, &QTimer::timeout, this, &LogMaker::followLog);
    connect(EventLogNotifier::instance(), &EventLogNotifier::lineWritten, m_followTimer,
            qOverload<>(&QTimer::start));
    updateLog();
}

LogMaker::~LogMaker()
{
    delete ui;
}

void LogMaker::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("LogMaker"));
    resize(900, 500);
    // A window beside the show: pads, keys and Stop All go on working while it is open.
    setModal(false);

    ui->verticalLayout = new QVBoxLayout(this);
    ui->verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    ui->verticalLayout->setSpacing(8);
    ui->verticalLayout->setContentsMargins(8, 8, 8, 8);

    ui->logTable = new QTableWidget(this);
    ui->logTable->setObjectName(QStringLiteral("logTable"));
    ui->logTable->setColumnCount(3);
    for (int column = 0; column < 3; ++column)
        ui->logTable->setHorizontalHeaderItem(column, new QTableWidgetItem());
    QSizePolicy tablePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    tablePolicy.setHorizontalStretch(1);
    tablePolicy.setVerticalStretch(1);
    ui->logTable->setSizePolicy(tablePolicy);
    ui->logTable->setAlternatingRowColors(true);
    ui->logTable->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->logTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->logTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->logTable->setSortingEnabled(false);
    QHeaderView *header = ui->logTable->horizontalHeader();
    header->setStretchLastSection(true);
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    ui->verticalLayout->addWidget(ui->logTable);

    ui->buttonLayout = new QHBoxLayout();
    ui->buttonLayout->setObjectName(QStringLiteral("buttonLayout"));
    ui->buttonLayout->setSpacing(6);
    const auto makeButton = [this](const char *name) {
        auto *button = new QPushButton(this);
        button->setObjectName(QLatin1String(name));
        button->setMinimumSize(90, 32);
        return button;
    };
    ui->clearLogButton = makeButton("clearLogButton");
    ui->buttonLayout->addWidget(ui->clearLogButton);
    ui->updateLogButton = makeButton("updateLogButton");
    ui->buttonLayout->addWidget(ui->updateLogButton);
    ui->copyLogButton = makeButton("copyLogButton");
    ui->buttonLayout->addWidget(ui->copyLogButton);
    ui->horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    ui->buttonLayout->addItem(ui->horizontalSpacer);
    ui->closeButton = makeButton("closeButton");
    // Enter closes the viewer; it never starts clearing the log.
    ui->closeButton->setDefault(true);
    ui->buttonLayout->addWidget(ui->closeButton);
    ui->verticalLayout->addLayout(ui->buttonLayout);

    retranslateUi();
}

void LogMaker::retranslateUi()
{
    setWindowTitle(tr("LogViewer"));
    ui->logTable->horizontalHeaderItem(0)->setText(tr("Timestamp"));
    ui->logTable->horizontalHeaderItem(1)->setText(tr("Type"));
    ui->logTable->horizontalHeaderItem(2)->setText(tr("Action"));
    ui->clearLogButton->setText(tr("Clear"));
    ui->updateLogButton->setText(tr("Update"));
    ui->copyLogButton->setText(tr("Copy"));
    ui->closeButton->setText(tr("Close"));
}

void LogMaker::updateLog()
{
    const QString path = logFilePath();
    ui->logTable->setRowCount(0);
    m_readOffset = 0;

    QFile file(path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        Prompts::warning(this, tr("LogViewer"), tr("Unable to open log file:\n") + path, QMessageBox::Ok);
        return;
    }
    appendLines(file, true);
    file.close();

    if (ui->logTable->rowCount() > 0)
        ui->logTable->scrollToBottom();
}

void LogMaker::followLog()
{
    QFile file(logFilePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return; // nothing to follow until the log can be read; no message while the show goes on
    // The newest line stays in view unless the operator has scrolled up to read older ones.
    QScrollBar *bar = ui->logTable->verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    if (file.size() < m_readOffset) {
        // The log was emptied or replaced since: read it from its start.
        ui->logTable->setRowCount(0);
        m_readOffset = 0;
    }
    const int before = ui->logTable->rowCount();
    if (!file.seek(m_readOffset))
        return;
    appendLines(file, false);
    file.close();
    if (atEnd && ui->logTable->rowCount() > before)
        ui->logTable->scrollToBottom();
}

void LogMaker::appendLines(QFile &file, bool withUnfinished)
{
    // Lines are "timestamp TAB [level] TAB message"; the message may itself hold TABs, so everything
    // from the third field on is joined again. Lines with fewer fields are not ours and are skipped.
    // While following, a last line still without its end is left for the next read.
    while (!file.atEnd()) {
        QByteArray raw = file.readLine();
        if (raw.endsWith('\n'))
            raw.chop(1);
        else if (!withUnfinished)
            break;
        m_readOffset = file.pos();
        const QString line = QString::fromUtf8(raw);
        if (line.trimmed().isEmpty())
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'), Qt::KeepEmptyParts);
        if (fields.size() < 3)
            continue;
        const int row = ui->logTable->rowCount();
        ui->logTable->insertRow(row);
        ui->logTable->setItem(row, 0, readOnlyItem(fields.at(0).trimmed()));
        ui->logTable->setItem(row, 1, readOnlyItem(fields.at(1).trimmed()));
        ui->logTable->setItem(row, 2, readOnlyItem(fields.mid(2).join(QLatin1Char('\t')).trimmed()));
    }
}

void LogMaker::copyLog()
{
    const auto cellText = [this](int row, int column) {
        const QTableWidgetItem *item = ui->logTable->item(row, column);
        return item ? item->text() : QString();
    };
    QString text;
    for (int row = 0; row < ui->logTable->rowCount(); ++row) {
        text += cellText(row, 0) + QLatin1Char('\t') + cellText(row, 1) + QLatin1Char('\t') + cellText(row, 2)
              + QLatin1Char('\n');
    }
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void LogMaker::clearLog()
{
    const auto answer = Prompts::question(this, tr("Clear Log"), tr("Do you really want to clear the entire log?"),
                                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;

    QFile file(logFilePath());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        file.close();
        ui->logTable->setRowCount(0);
        m_readOffset = 0;
        return;
    }
    Prompts::warning(this, tr("Clear Log"), tr("Unable to clear the log."), QMessageBox::Ok);
}

void LogMaker::closeLog()
{
    close();
}
