/*
 * Maps a navigator key to a QIcon in two stages: navigatorThemeName looks the key up in kSymbols,
 * and navigatorIcon asks the desktop theme for that name with a DrawnIcon as fallback. DrawnIcon
 * keeps the key and draws the symbol when Qt asks for it, so size, mode and palette are settled at
 * paint time. An unknown key gives an empty theme name and a drawing that stays blank.
 */
#include "app/NavigatorIcons.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace venalto {
namespace {

struct Symbol {
    const char16_t *key;
    const char *theme;
};

// The keys are the ones DrawnIcon::paint branches on; a key added here needs a branch there too,
// or nothing is drawn when the theme lacks the icon.
const Symbol kSymbols[] = {
    {u"first", "go-first"},  {u"prior", "go-previous"},  {u"next", "go-next"},   {u"last", "go-last"},
    {u"insert", "list-add"}, {u"delete", "list-remove"}, {u"post", "dialog-ok"}, {u"find", "edit-find"},
};

// Drawn on a grid of 16 units at any size, for the normal and the disabled
// look alike, so the symbol stays sharp at the button's icon size.
class DrawnIcon : public QIconEngine {
public:
    explicit DrawnIcon(QString key) : m_key(std::move(key)) {}

    QIconEngine *clone() const override { return new DrawnIcon(m_key); }

    void paint(QPainter *p, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        const QPalette pal = QApplication::palette();
        // Modes other than Disabled share the active colour.
        QColor ink = pal.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active, QPalette::ButtonText);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const int side = qMin(rect.width(), rect.height());
        // Centres the largest square that fits: a 32 x 20 rect gives side 20, an x offset of 6 and
        // a scale of 1.25.
        p->translate(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0);
        p->scale(side / 16.0, side / 16.0);
        p->setPen(Qt::NoPen);
        p->setBrush(ink);
        // The upright edge stands at baseX and the tip at tipX, so a tip left of the base points
        // left: triangle(4, 11.5) is "prior".
        auto triangle = [&](qreal tipX, qreal baseX) {
            QPainterPath path;
            path.moveTo(baseX, 3);
            path.lineTo(tipX, 8);
            path.lineTo(baseX, 13);
            path.closeSubpath();
            p->drawPath(path);
        };
        if (m_key == u"first") {
            p->drawRect(QRectF(3, 3, 2, 10));
            triangle(5.5, 12.5);
        } else if (m_key == u"prior") {
            triangle(4, 11.5);
        } else if (m_key == u"next") {
            triangle(12, 4.5);
        } else if (m_key == u"last") {
            triangle(10.5, 3.5);
            p->drawRect(QRectF(11, 3, 2, 10));
        } else if (m_key == u"insert") {
            p->drawRect(QRectF(7, 2.5, 2, 11));
            p->drawRect(QRectF(2.5, 7, 11, 2));
        } else if (m_key == u"delete") {
            p->drawRect(QRectF(2.5, 7, 11, 2));
        } else if (m_key == u"post") {
            // The tick and the lens are outlines, so the brush set above is switched off and a pen
            // takes over.
            p->setBrush(Qt::NoBrush);
            p->setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p->drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6.5, 12.5), QPointF(13.5, 3.5)}));
        } else if (m_key == u"find") {
            p->setBrush(Qt::NoBrush);
            p->setPen(QPen(ink, 1.8));
            p->drawEllipse(QPointF(6.5, 6.5), 4, 4);
            p->setPen(QPen(ink, 2.6, Qt::SolidLine, Qt::RoundCap));
            p->drawLine(QPointF(9.6, 9.6), QPointF(13.5, 13.5));
        }
        p->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        // A new pixmap has undefined content; without the fill, garbage would show around the
        // symbol.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(), size), mode, state);
        return pm;
    }

private:
    QString m_key;
};

} // namespace

QString navigatorThemeName(const QString &key)
{
    for (const Symbol &s : kSymbols)
        if (key == QStringView(s.key))
            return QString::fromLatin1(s.theme);
    return QString();
}

QIcon drawnNavigatorIcon(const QString &key)
{
    // The QIcon takes ownership of the engine.
    return QIcon(new DrawnIcon(key));
}

QIcon navigatorIcon(const QString &key)
{
    return QIcon::fromTheme(navigatorThemeName(key), drawnNavigatorIcon(key));
}

} // namespace venalto
