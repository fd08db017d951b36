#include "pads/ChildLookCache.h"

#include <algorithm>

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QRegion>
#include <QStyle>
#include <QWidget>

#include "pads/PadIconButton.h"
#include "pads/PadTextButton.h"
#include "pads/SharedLooks.h"

namespace {

// A child drawn by the cache must be painted wherever the owner is: one that fills its own background
// hides the owner, so Qt does not paint the owner under it, and it has to paint itself.
bool isCachable(const QWidget *child)
{
    return !child->isWindow() && !child->autoFillBackground() && !child->testAttribute(Qt::WA_OpaquePaintEvent)
        && !child->testAttribute(Qt::WA_NativeWindow);
}

// The smallest rectangle holding every pixel that is not fully transparent; empty when there is none.
QRect opaqueBounds(const QImage &image)
{
    // Most of a child is transparent (the pad's button is the size of the pad and shows a line of
    // text): each line is searched from both ends for its outermost pixels, in a tight loop.
    const int width = image.width();
    const int height = image.height();
    int top = height;
    int bottom = -1;
    int left = width;
    int right = -1;
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        int first = 0;
        while (first < width && qAlpha(line[first]) == 0)
            ++first;
        if (first == width)
            continue;
        int last = width - 1;
        while (qAlpha(line[last]) == 0)
            --last;
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (bottom < 0)
        return QRect();
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// A label of plain text without a style sheet, drawn as QLabel draws it, without the cost of rendering
// a widget (which lays out and visits the whole window each time). False for any other label, which
// renders itself.
bool paintPlainLabel(QPainter &painter, const QWidget *child)
{
    const auto *label = qobject_cast<const QLabel *>(child);
    if (!label || label->testAttribute(Qt::WA_StyleSheet) || label->textFormat() == Qt::RichText || label->textFormat() == Qt::MarkdownText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())) || !label->pixmap().isNull()
        || label->movie() || label->buddy() || label->wordWrap() || label->frameWidth() != 0 || label->indent() > 0
        || (label->textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)))
        return false;
    const int margin = label->margin();
    const QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    const Qt::LayoutDirection direction = label->text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    const int flags = int(QStyle::visualAlignment(direction, label->alignment()))
        | (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
    painter.setFont(label->font());
    label->style()->drawItemText(&painter, room, flags, label->palette(), label->isEnabled(), label->text(),
                                 label->foregroundRole());
    return true;
}

// The pad's own buttons draw their looks directly; false for any other widget.
bool paintOwnLook(QPainter &painter, const QWidget *child)
{
    if (const auto *button = qobject_cast<const PadTextButton *>(child)) {
        button->paintLook(painter);
        return true;
    }
    if (const auto *button = qobject_cast<const PadIconButton *>(child)) {
        button->paintLook(painter);
        return true;
    }
    return paintPlainLabel(painter, child);
}

} // namespace

bool ChildLookCache::Key::operator==(const Key &o) const
{
    return geometry == o.geometry && pixelRatio == o.pixelRatio && enabled == o.enabled && down == o.down
        && checked == o.checked && hovered == o.hovered && focused == o.focused && icon == o.icon && text == o.text;
}

ChildLookCache::ChildLookCache(QWidget *owner)
    : QObject(owner)
    , m_owner(owner)
{}

void ChildLookCache::watch(QWidget *child)
{
    if (!child || child->parentWidget() != m_owner || lookOf(child))
        return;
    Look look;
    look.widget = child;
    m_looks.append(look);
    child->installEventFilter(this);
    applyHold();
}

void ChildLookCache::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    applyHold();
    release();
    m_owner->update();
}

void ChildLookCache::setHoldingUpdates(bool hold)
{
    if (hold == m_holding)
        return;
    m_holding = hold;
    applyHold();
}

// Only the children the cache draws are held: one that paints itself needs its own repaints.
void ChildLookCache::applyHold()
{
    for (Look &look : m_looks) {
        QWidget *child = look.widget;
        const bool hold = m_holding && m_enabled && child && isCachable(child);
        if (!child || hold == look.held)
            continue;
        look.held = hold;
        // Let go, the child asks for its repaint (drawing the owner under it) as it did before.
        child->setUpdatesEnabled(!hold);
    }
}

QRect ChildLookCache::changedArea()
{
    applyHold(); // a child that now paints itself gets its repaints back
    const qreal pixelRatio = m_owner->devicePixelRatioF();
    QRect area;
    for (const Look &look : qAsConst(m_looks)) {
        if (isStale(look, pixelRatio))
            area |= look.drawnAt | (look.widget && !look.widget->isHidden() ? look.widget->geometry() : QRect());
    }
    return area;
}

bool ChildLookCache::isEnabled() const
{
    return m_enabled;
}

void ChildLookCache::release()
{
    for (Look &look : m_looks) {
        look.valid = false;
        look.image = QImage();
    }
}

QVector<QRect> ChildLookCache::takeStaleAreas()
{
    QVector<QRect> areas;
    const qreal pixelRatio = m_owner->devicePixelRatioF();
    for (Look &look : m_looks) {
        const QWidget *child = look.widget;
        if (!isStale(look, pixelRatio))
            continue;
        if (!m_enabled || !child || child->isHidden() || !isCachable(child)) {
            areas.append(look.drawnAt);
            look.drawnAt = QRect();
        } else {
            areas.append(look.drawnAt.isNull() ? child->geometry() : look.drawnAt.united(child->geometry()));
        }
    }
    return areas;
}

bool ChildLookCache::isStale(const Look &look, qreal pixelRatio) const
{
    const QWidget *child = look.widget;
    const bool laid = !look.drawnAt.isNull();
    if (!m_enabled || !child || child->isHidden() || !isCachable(child))
        return laid;
    return !laid || !look.valid || look.drawnAt != child->geometry() || keyOf(child, pixelRatio) != look.key;
}

ChildLookCache::Look *ChildLookCache::lookOf(const QObject *child)
{
    for (Look &look : m_looks) {
        if (look.widget == child)
            return &look;
    }
    return nullptr;
}

ChildLookCache::Key ChildLookCache::keyOf(const QWidget *child, qreal pixelRatio) const
{
    Key key;
    key.geometry = child->geometry();
    key.pixelRatio = pixelRatio;
    key.enabled = child->isEnabled();
    key.hovered = child->underMouse();
    key.focused = child->hasFocus();
    if (const auto *button = qobject_cast<const QAbstractButton *>(child)) {
        key.down = button->isDown();
        key.checked = button->isChecked();
        key.text = button->text();
        key.icon = button->icon().cacheKey();
    } else if (const auto *label = qobject_cast<const QLabel *>(child)) {
        key.text = label->text();
        key.icon = label->pixmap().cacheKey();
    }
    return key;
}

void ChildLookCache::redraw(Look &look, const Key &key)
{
    QWidget *child = look.widget;
    look.key = key;
    look.valid = true;
    QImage full((QSizeF(child->size()) * key.pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    full.setDevicePixelRatio(key.pixelRatio);
    full.fill(Qt::transparent);
    {
        QPainter p(&full);
        if (!paintOwnLook(p, child)) {
            m_drawingChild = true;
            child->render(&p, QPoint(), QRegion(), QWidget::RenderFlags());
            m_drawingChild = false;
        }
    }
    const QRect bounds = opaqueBounds(full);
    if (bounds.isEmpty()) {
        look.image = QImage();
        look.offset = QPointF();
        return;
    }
    QImage cropped = full.copy(bounds);
    cropped.setDevicePixelRatio(key.pixelRatio);
    // Children that look alike (the gear of every pad of one colour, every empty pad's text) keep one
    // picture between them.
    look.image = SharedLooks::same(cropped);
    look.offset = QPointF(bounds.topLeft()) / key.pixelRatio;
}

void ChildLookCache::paint(QPainter &painter, const QRegion &exposed)
{
    if (!m_enabled)
        return;
    painter.save();
    painter.setOpacity(1.0);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Children are on their owner's screen (asking each of them its ratio costs a search for the screen).
    const qreal pixelRatio = m_owner->devicePixelRatioF();
    // The owner's children() are in stacking order, the topmost last.
    for (QObject *object : m_owner->children()) {
        Look *look = lookOf(object);
        if (!look)
            continue;
        QWidget *child = look->widget;
        if (child->isHidden() || !isCachable(child)) {
            look->drawnAt = QRect();
            continue;
        }
        if (!exposed.intersects(child->geometry()))
            continue;
        const Key key = keyOf(child, pixelRatio);
        if (!look->valid || key != look->key)
            redraw(*look, key);
        if (!look->image.isNull())
            painter.drawImage(QPointF(child->pos()) + look->offset, look->image);
        look->drawnAt = child->geometry();
    }
    painter.restore();
}

bool ChildLookCache::eventFilter(QObject *watched, QEvent *event)
{
    Look *look = lookOf(watched);
    if (!look)
        return false;
    switch (event->type()) {
    case QEvent::Paint:
        // The owner draws the child's picture; the child paints only into it.
        return m_enabled && !m_drawingChild && isCachable(look->widget);
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::FontChange:
    case QEvent::Polish:
    case QEvent::LanguageChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::LocaleChange:
    case QEvent::ContentsRectChange:
    case QEvent::ApplicationPaletteChange:
    case QEvent::ApplicationFontChange:
        look->valid = false;
        look->image = QImage();
        break;
    default:
        break;
    }
    return false;
}
