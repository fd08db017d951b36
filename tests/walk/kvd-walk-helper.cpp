// A small companion of scripts/walk, which drives the real program from outside with real input
// events. It does the few things a shell script cannot do by itself:
//
//   kvd-walk-helper tone PATH MS             writes a 440 Hz stereo WAV file of MS milliseconds with
//                                            a changing loudness
//   kvd-walk-helper drag FILE...             shows a window "Kavadeck walk: drag source"; a mouse drag
//                                            that starts on it offers the files' URLs, as a file
//                                            manager does; prints "drop accepted" or "drop refused"
//   kvd-walk-helper peak RAWFILE             largest absolute sample of a raw s16le recording
//   kvd-walk-helper pixel PNG X Y            the colour at a point, as RRGGBB
//   kvd-walk-helper count PNG X Y W H RRGGBB [TOLERANCE]
//                                            how many pixels of the rectangle have that colour
//   kvd-walk-helper diff PNG PNG X Y W H     how many pixels of the rectangle differ between the two
//   kvd-walk-helper findrect PNG X Y W H RRGGBB
//                                            bounding box (x y w h) of that colour in the rectangle

#include <QApplication>
#include <QDataStream>
#include <QDrag>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTextStream>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: kvd-walk-helper tone|drag|peak|pixel|count|diff|findrect ...\n");
    return 2;
}

bool writeTone(const QString &path, int ms)
{
    const int rate = 48000;
    const int frames = rate * ms / 1000;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint32 dataBytes = quint32(frames) * 4;
    out.writeRawData("RIFF", 4);
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(2) << quint32(rate) << quint32(rate * 4) << quint16(4)
        << quint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    for (int i = 0; i < frames; ++i) {
        // A swelling and fading envelope, so the pad's waveform has a shape to show.
        const double t = double(i) / rate;
        const double envelope = 0.3 + 0.7 * std::fabs(std::sin(M_PI * t / 1.3)) * (1.0 - 0.5 * i / frames);
        const auto sample = qint16(std::lround(16000.0 * envelope * std::sin(2.0 * M_PI * 440.0 * t)));
        out << sample << sample;
    }
    return out.status() == QDataStream::Ok;
}

class DragSource : public QWidget
{
public:
    explicit DragSource(const QList<QUrl> &urls)
        : m_urls(urls)
    {
        setWindowTitle(QStringLiteral("Kavadeck walk: drag source"));
        resize(220, 120);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x20, 0xc0, 0x40));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("drag me"));
    }
    void mousePressEvent(QMouseEvent *event) override { m_pressed = event->button() == Qt::LeftButton; }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_pressed || !(event->buttons() & Qt::LeftButton))
            return;
        m_pressed = false;
        auto *data = new QMimeData;
        data->setUrls(m_urls);
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
        std::printf("%s\n", action == Qt::IgnoreAction ? "drop refused" : "drop accepted");
        std::fflush(stdout);
    }

private:
    QList<QUrl> m_urls;
    bool m_pressed = false;
};

QRgb parseColour(const QString &hex)
{
    return 0xff000000u | hex.toUInt(nullptr, 16);
}

bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

QRect rectFrom(const QStringList &args, int first, const QImage &image)
{
    return QRect(args.at(first).toInt(), args.at(first + 1).toInt(), args.at(first + 2).toInt(),
                 args.at(first + 3).toInt())
        .intersected(image.rect());
}

} // namespace

int main(int argc, char **argv)
{
    // Only the drag source needs the display.
    if (argc < 2 || std::strcmp(argv[1], "drag") != 0)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return usage();
    const QString command = args.at(1);
    QTextStream out(stdout);

    if (command == QLatin1String("tone") && args.size() == 4)
        return writeTone(args.at(2), args.at(3).toInt()) ? 0 : 1;

    if (command == QLatin1String("drag") && args.size() >= 3) {
        QList<QUrl> urls;
        for (const QString &path : args.mid(2))
            urls << QUrl::fromLocalFile(path);
        DragSource source(urls);
        source.show();
        return app.exec();
    }

    if (command == QLatin1String("peak") && args.size() == 3) {
        QFile file(args.at(2));
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        const QByteArray raw = file.readAll();
        const auto *samples = reinterpret_cast<const qint16 *>(raw.constData());
        int peak = 0;
        for (qsizetype i = 0; i < raw.size() / 2; ++i)
            peak = std::max(peak, std::abs(int(samples[i])));
        out << peak << Qt::endl;
        return 0;
    }

    if (args.size() < 5)
        return usage();
    const QImage image = QImage(args.at(2)).convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args.at(2)));
        return 1;
    }

    if (command == QLatin1String("pixel")) {
        const QPoint p(args.at(3).toInt(), args.at(4).toInt());
        if (!image.rect().contains(p))
            return 1;
        out << QStringLiteral("%1").arg(image.pixel(p) & 0xffffff, 6, 16, QLatin1Char('0')) << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("count") && args.size() >= 8) {
        const QRect r = rectFrom(args, 3, image);
        const QRgb colour = parseColour(args.at(7));
        const int tolerance = args.size() > 8 ? args.at(8).toInt() : 0;
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += near(image.pixel(x, y), colour, tolerance) ? 1 : 0;
        out << n << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("diff") && args.size() == 8) {
        const QImage other = QImage(args.at(3)).convertToFormat(QImage::Format_RGB32);
        if (other.size() != image.size())
            return 1;
        const QRect r = rectFrom(args, 4, image);
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += image.pixel(x, y) != other.pixel(x, y) ? 1 : 0;
        out << n << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("findrect") && args.size() == 8) {
        const QRect r = rectFrom(args, 3, image);
        const QRgb colour = parseColour(args.at(7));
        QRect found;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (near(image.pixel(x, y), colour, 0))
                    found |= QRect(x, y, 1, 1);
        if (found.isNull())
            return 1;
        out << found.x() << ' ' << found.y() << ' ' << found.width() << ' ' << found.height() << Qt::endl;
        return 0;
    }
    return usage();
}
