#include "pads/SoundButton.h"

#include <QGridLayout>
#include <QPushButton>

#include "pads/AudioPlayer.h"
#include "pads/AudioTap.h"
#include "pads/WaveformGenerator.h"

// Placeholder until the pads land: stores the pad's properties, plays nothing.

SoundButton::SoundButton(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui)
{
    setObjectName(QStringLiteral("SoundButton"));
    ui->gridLayout = new QGridLayout(this);
    ui->gridLayout->setContentsMargins(0, 0, 0, 0);
    ui->button = new QPushButton(QStringLiteral("No Sound"), this);
    ui->button->setObjectName(QStringLiteral("button"));
    ui->button->setCheckable(true);
    ui->button->setEnabled(false);
    ui->gridLayout->addWidget(ui->button, 0, 0);
    m_player = new AudioPlayer(this);
    m_bufferOutput = new AudioTap(this);
    m_player->setAudioBufferOutput(m_bufferOutput);
    m_waveformGenerator = new WaveformGenerator(this);
}

SoundButton::~SoundButton()
{
    delete ui;
}

void SoundButton::setBoard(SoundBoard *board)
{
    m_board = board;
}

SoundBoard *SoundButton::board() const
{
    return m_board;
}

QString SoundButton::filePath() const
{
    return m_filePath;
}

QColor SoundButton::color() const
{
    return m_color;
}

void SoundButton::setColor(const QColor &color)
{
    if (color.isValid())
        m_color = color;
}

int SoundButton::shortcutKey() const
{
    return m_shortcutKey;
}

void SoundButton::setShortcutKey(int key)
{
    m_shortcutKey = key;
}

bool SoundButton::isLooping() const
{
    return m_loop;
}

void SoundButton::setLoop(bool on)
{
    m_loop = on;
}

bool SoundButton::isPlaying() const
{
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}

void SoundButton::triggerByShortcut()
{
    ui->button->toggle();
    toggleSound();
}

void SoundButton::startFromPlaylist()
{
}

void SoundButton::stopFromPlaylist()
{
}

void SoundButton::updatePlaylistLabel()
{
}

bool SoundButton::swapPadContents(SoundButton *source, SoundButton *target)
{
    Q_UNUSED(source);
    Q_UNUSED(target);
    return false;
}

void SoundButton::setSource(const QString &p_path)
{
    if (p_path.isEmpty())
        return;
    m_filePath = p_path;
}

void SoundButton::resetSource()
{
    m_filePath.clear();
}

void SoundButton::toggleSound()
{
}

void SoundButton::uncheckButton()
{
}

bool SoundButton::eventFilter(QObject *watched, QEvent *event)
{
    return QWidget::eventFilter(watched, event);
}

void SoundButton::openSettingsMenu()
{
}

void SoundButton::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
}

void SoundButton::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
}

void SoundButton::dragEnterEvent(QDragEnterEvent *event)
{
    QWidget::dragEnterEvent(event);
}

void SoundButton::dropEvent(QDropEvent *event)
{
    QWidget::dropEvent(event);
}
