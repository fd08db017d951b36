#include "pads/PadChildren.h"

#include <algorithm>

#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHash>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

#include "boards/SoundBoard.h"
#include "common/ContrastColor.h"
#include "pads/PadIconButton.h"
#include "pads/PadTextButton.h"
#include "pads/SoundButton.h"

namespace {

constexpr int SettingsInset = 14; // the settings button's distance from the pad's right and lower edges
constexpr int SettingsButtonSize = 30;
constexpr int InfoLeft = 18;      // the info line's left edge, 6 px inside the tile
constexpr int InfoPointSize = 10; // the info line's size where it fits; smaller where the pad is small

// A label's text colour, in every state (in place of a style sheet's "color").
void setTextColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    if (palette.color(QPalette::Active, QPalette::WindowText) == color
        && palette.color(QPalette::Disabled, QPalette::WindowText) == color
        && palette.color(QPalette::Inactive, QPalette::WindowText) == color)
        return;
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

PadChildren::PadChildren(SoundButton *pad)
    : m_pad(pad)
{}

void PadChildren::make()
{
    if (isMade())
        return;
    m_layout = new QGridLayout(m_pad);
    m_layout->setObjectName(QStringLiteral("gridLayout"));
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_button = new PadTextButton(m_pad);
    m_button->setObjectName(QStringLiteral("button"));
    m_button->setEnabled(false);
    m_button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    m_button->setCheckable(true);
    m_button->setFlat(false);
    m_button->setAutoDefault(false);
    m_button->setDefault(false);
    // A pad never takes the keyboard focus: Space and Enter fire no pad by accident (the board
    // takes the focus a click gives and fires pads by their keys only).
    m_button->setFocusPolicy(Qt::NoFocus);
    m_layout->addWidget(m_button, 0, 0);
    // The pad watches its button for drags; files and pads can be dropped on it.
    m_button->installEventFilter(m_pad);
    m_button->setAcceptDrops(true);
    QObject::connect(m_button, &QPushButton::clicked, m_pad, &SoundButton::toggleSound);

    // Settings button and shortcut label.
    m_settingsButton = new PadIconButton(m_pad);
    m_settingsButton->setObjectName(QStringLiteral("settingsButton"));
    m_settingsButton->setIconSize(QSize(24, 24));
    m_settingsButton->setFixedSize(SettingsButtonSize, SettingsButtonSize);
    m_settingsButton->setAutoRaise(true);
    m_settingsButton->setFocusPolicy(Qt::NoFocus);
    QObject::connect(m_settingsButton, &QToolButton::clicked, m_pad, &SoundButton::openSettingsMenu);
    m_shortcutLabel = new QLabel(m_pad);
    m_shortcutLabel->setObjectName(QStringLiteral("shortcutLabel"));
    m_shortcutLabel->setAlignment(Qt::AlignCenter);
    QFont shortcutFont = m_shortcutLabel->font();
    shortcutFont.setBold(true);
    m_shortcutLabel->setFont(shortcutFont);
    m_shortcutLabel->hide();

    // The info line and the playlist badge.
    m_infoLabel = new QLabel(m_pad);
    m_infoLabel->setObjectName(QStringLiteral("infoLabel"));
    QFont infoFont = m_infoLabel->font();
    infoFont.setPointSize(10);
    infoFont.setWeight(QFont::Normal);
    m_infoLabel->setFont(infoFont);
    m_infoLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_infoLabel->hide();
    m_playlistLabel = new QLabel(m_pad);
    m_playlistLabel->setObjectName(QStringLiteral("playlistLabel"));
    QFont playlistFont = m_playlistLabel->font();
    playlistFont.setWeight(QFont::Bold);
    m_playlistLabel->setFont(playlistFont);
    m_playlistLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_playlistLabel->hide();

    m_loopButton = new QToolButton(m_pad);
    m_loopButton->setObjectName(QStringLiteral("loopButton"));
    m_loopButton->setIconSize(QSize(24, 24));
    m_loopButton->setFixedSize(30, 30);
    m_loopButton->setAutoRaise(true);
    m_loopButton->setFocusPolicy(Qt::NoFocus);
    m_loopButton->hide();
}

QList<QWidget *> PadChildren::widgets() const
{
    if (!isMade())
        return {};
    return {m_button, m_settingsButton, m_shortcutLabel, m_infoLabel, m_playlistLabel, m_loopButton};
}

void PadChildren::apply()
{
    if (!isMade())
        return;
    setChecked(m_checked);
    m_button->setEnabled(m_pad->hasMedia());
    m_button->setText(buttonText());
    m_infoLabel->setVisible(m_infoShown);
    applySettingsIcon();
    applyTextColors(); // with the loop icon tint and the shortcut label
    applyLoopButtonRule();
    updatePlaylistLabel();
    if (m_infoTimesSet)
        updateInfoLabel();
}

void PadChildren::place()
{
    if (!isMade())
        return;
    const int w = m_pad->width();
    // The settings button sits in the tile's lower right corner; the info line takes the rest of the
    // tile's width beside it (it is laid out again for its new width).
    m_settingsButton->move(settingsButtonRect().topLeft());
    m_settingsButton->raise();
    m_loopButton->move(w - m_loopButton->width() - 30, 25);
    m_loopButton->raise();
    m_playlistLabel->setGeometry(15, 12, 70, 24);
    m_playlistLabel->raise();
    m_shortcutLabel->setGeometry(w - 90, 25, 30, 30);
    m_shortcutLabel->raise();
}

bool PadChildren::isChecked() const
{
    return m_button ? m_button->isChecked() : m_checked;
}

void PadChildren::setChecked(bool checked)
{
    m_checked = checked;
    if (m_button)
        m_button->setChecked(checked);
}

void PadChildren::setEnabled(bool enabled)
{
    if (m_button) {
        m_button->setEnabled(enabled);
        m_button->setText(buttonText());
    }
}

void PadChildren::setInfoShown(bool shown)
{
    m_infoShown = shown;
    if (m_infoLabel)
        m_infoLabel->setVisible(shown);
}

QString PadChildren::buttonText() const
{
    const QString path = m_pad->filePath();
    return path.isEmpty() ? SoundButton::tr("No Sound") : QFileInfo(path).baseName();
}

void PadChildren::updatePlaylistLabel()
{
    if (!m_playlistLabel)
        return; // drawn from the board's playlists when the pad is first shown
    SoundBoard *board = m_pad->board();
    const int number = board ? board->playlistNumberOf(m_pad) : 0;
    const int position = board ? board->playlistPositionOf(m_pad) : 0;
    if (number > 0 && position > 0) {
        setTextColor(m_playlistLabel, contrastColor(m_pad->color()));
        m_playlistLabel->setText(QStringLiteral("P%1/%2").arg(number).arg(position, 2, 10, QLatin1Char('0')));
        m_playlistLabel->show();
    } else {
        m_playlistLabel->clear();
        m_playlistLabel->hide();
    }
}

void PadChildren::applySettingsIcon()
{
    // One icon per picture for all pads (see settingsIcon()).
    const QIcon icon = settingsIcon(m_pad->color());
    if (m_settingsButton && m_settingsButton->icon().cacheKey() != icon.cacheKey())
        m_settingsButton->setIcon(icon);
}

void PadChildren::applyTextColors()
{
    if (!isMade())
        return;
    const QColor contrast = contrastColor(m_pad->color());
    m_button->setTextColor(contrast);
    setTextColor(m_infoLabel, contrast);
    applyLoopIconTint();
    applyShortcutLabel();
}

void PadChildren::applyLoopButtonRule()
{
    if (m_loopButton)
        m_loopButton->setVisible(m_pad->hasMedia() && m_pad->isLooping());
}

void PadChildren::applyLoopIconTint()
{
    if (!m_loopButton)
        return;
    // Tinted once per colour and shared by the pads.
    static QHash<QRgb, QIcon> icons;
    const QColor contrast = contrastColor(m_pad->color());
    const QRgb tint = contrast.rgba();
    auto it = icons.find(tint);
    if (it == icons.end()) {
        const QPixmap icon(QStringLiteral(":/icon/loop"));
        if (icon.isNull())
            return;
        QPixmap tinted(icon.size());
        tinted.fill(Qt::transparent);
        QPainter p(&tinted);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawPixmap(0, 0, icon);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(tinted.rect(), contrast);
        p.end();
        it = icons.insert(tint, QIcon(tinted));
    }
    if (m_loopButton->icon().cacheKey() != it->cacheKey())
        m_loopButton->setIcon(*it);
}

void PadChildren::applyShortcutLabel()
{
    if (!m_shortcutLabel)
        return;
    const int key = m_pad->shortcutKey();
    if (key == Qt::Key_unknown) {
        m_shortcutLabel->clear();
        m_shortcutLabel->hide();
        return;
    }
    m_shortcutLabel->setText(QKeySequence(key).toString(QKeySequence::PortableText));
    QFont font = m_shortcutLabel->font();
    font.setWeight(QFont::Bold);
    font.setPointSize(16);
    m_shortcutLabel->setFont(font);
    setTextColor(m_shortcutLabel, contrastColor(m_pad->color()));
    m_shortcutLabel->show();
}

void PadChildren::updateInfoLabel()
{
    if (!m_infoLabel) {
        m_infoTimesSet = true; // laid out when the pad is first shown
        return;
    }
    // Set only when it changes: the label's picture is drawn again on every change.
    QFont base = m_infoLabel->font();
    base.setPointSize(InfoPointSize);
    // Laid out again only when the times it shows, its room or its font change: the position moves
    // many times a second, the texts once a second or a tenth (measuring text is dear).
    const PadInfoTimes times = padInfoTimes(m_pad->positionMs(), m_pad->durationMs());
    const int width = infoLineWidth();
    if (!m_infoLayoutValid || width != m_infoLayoutWidth || times.duration != m_infoLayoutTimes.duration
        || times.elapsed != m_infoLayoutTimes.elapsed || times.remaining != m_infoLayoutTimes.remaining
        || base != m_infoLayoutFont) {
        // Pads of a board mostly show the same times in the same room: laid out once for them all.
        static QHash<QString, PadInfoLayout> shared;
        const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                                .arg(base.key())
                                .arg(width)
                                .arg(times.duration, times.elapsed, times.remaining);
        auto it = shared.constFind(key);
        if (it == shared.constEnd()) {
            if (shared.size() >= 512)
                shared.clear();
            it = shared.insert(key, layoutPadInfo(times, base, width));
        }
        m_infoLayout = *it;
        m_infoLayoutTimes = times;
        m_infoLayoutWidth = width;
        m_infoLayoutFont = base;
        m_infoLayoutValid = true;
    }
    const PadInfoLayout &layout = m_infoLayout;
    if (m_infoLabel->font().pointSize() != layout.pointSize) {
        QFont font = m_infoLabel->font();
        font.setPointSize(layout.pointSize);
        m_infoLabel->setFont(font);
    }
    if (m_infoLabel->text() != layout.text)
        m_infoLabel->setText(layout.text);
    placeInfoLabel(layout.lines);
}

QString PadChildren::infoText() const
{
    if (m_infoLabel)
        return m_infoLabel->text();
    if (!m_infoTimesSet)
        return QString();
    // Not shown yet: what its info line will say.
    QFont font = m_pad->font();
    font.setPointSize(InfoPointSize);
    font.setWeight(QFont::Normal);
    return layoutPadInfo(padInfoTimes(m_pad->positionMs(), m_pad->durationMs()), font, infoLineWidth()).text;
}

QRect PadChildren::settingsButtonRect() const
{
    // In the tile's lower right corner.
    const QSize size(SettingsButtonSize, SettingsButtonSize);
    return QRect(QPoint(m_pad->width() - SettingsInset - size.width(), m_pad->height() - SettingsInset - size.height()),
                 size);
}

int PadChildren::infoLineWidth() const
{
    return std::max(settingsButtonRect().left() - 2 - InfoLeft, 0);
}

void PadChildren::placeInfoLabel(int lines)
{
    // Along the tile's lower edge, left of the settings button, as many lines high as the text needs.
    const QRect gear = settingsButtonRect();
    const int height = lines * QFontMetrics(m_infoLabel->font()).height() + 2;
    const QRect wanted(InfoLeft, gear.bottom() + 1 - height, infoLineWidth(), height);
    // A fixed size: a label's new text or font then asks no layout above it for room. (The pad's own
    // layout would take the request, and pass it on to the board's and the window's: with pads playing,
    // their times changing every second relaid the window and drew it whole several times a second.)
    if (m_infoLabel->geometry() != wanted) {
        m_infoLabel->setFixedSize(wanted.size());
        m_infoLabel->move(wanted.topLeft());
    }
}
