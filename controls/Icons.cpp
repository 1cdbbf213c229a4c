#include "Icons.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QSharedPointer>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

#include <utility>

// The resources live in a static library, whose initialiser the linker would drop: register
// them before the first look-up. (The macro cannot be used inside a namespace.)
static void InitVelmoraIcons() {
    Q_INIT_RESOURCE(velmora_icons);
}

namespace {

// Names are plain file names of the resource folder: lower-case letters, digits and hyphens.
bool ValidName(const QString& name) {
    if (name.isEmpty()) return false;
    for (const QChar c : name)
        if (!((c >= u'0' && c <= u'9') || c == u'-' || (c >= u'a' && c <= u'z'))) return false;
    return true;
}

QSharedPointer<QSvgRenderer> Renderer(const QString& name) {
    static QHash<QString, QSharedPointer<QSvgRenderer>> renderers;
    const auto found = renderers.constFind(name);
    if (found != renderers.constEnd()) return *found;
    Icons::RegisterResources();
    QSharedPointer<QSvgRenderer> renderer;
    const QString path = QStringLiteral(":/icons/%1.svg").arg(name);
    if (ValidName(name) && QFile::exists(path)) {
        renderer = QSharedPointer<QSvgRenderer>::create(path);
        if (!renderer->isValid()) renderer.reset();
    }
    renderers.insert(name, renderer);
    return renderer;
}

// Draws the picture at the size it is asked for, so that it is sharp at every size and pixel
// ratio; the disabled and selected looks come from the style, as for any other icon.
class TSvgIconEngine : public QIconEngine {
  public:
    TSvgIconEngine(QString name, QSharedPointer<QSvgRenderer> renderer)
        : FName(std::move(name)), FRenderer(std::move(renderer)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap picture = pixmap(rect.size() * ratio, mode, state);
        picture.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, picture);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        if (size.isEmpty()) return QPixmap();
        const QString key = QStringLiteral("velmora-icon:%1:%2x%3:%4")
                                .arg(FName)
                                .arg(size.width())
                                .arg(size.height())
                                .arg(int(mode));
        QPixmap picture;
        if (QPixmapCache::find(key, &picture)) return picture;
        picture = QPixmap(size);
        picture.fill(Qt::transparent);
        {
            QPainter painter(&picture);
            FRenderer->render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
        }
        if (mode != QIcon::Normal && qApp) {
            QStyleOption option;
            option.palette = QApplication::palette();
            picture = QApplication::style()->generatedIconPixmap(mode, picture, &option);
        }
        QPixmapCache::insert(key, picture);
        return picture;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QString key() const override { return QStringLiteral("velmora-svg"); }
    QIconEngine* clone() const override { return new TSvgIconEngine(FName, FRenderer); }
    QString iconName() override { return FName; }

  private:
    QString FName;
    QSharedPointer<QSvgRenderer> FRenderer;
};

} // namespace

namespace Icons {

void RegisterResources() {
    static const bool done = (InitVelmoraIcons(), true);
    Q_UNUSED(done);
}

QIcon Icon(const QString& name) {
    QSharedPointer<QSvgRenderer> renderer = Renderer(name);
    if (!renderer) return QIcon();
    return QIcon(new TSvgIconEngine(name, std::move(renderer)));
}

QPixmap Pixmap(const QString& name, QSize size) {
    const QIcon icon = Icon(name);
    if (icon.isNull()) return QPixmap();
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    return icon.pixmap(size, ratio);
}

} // namespace Icons
