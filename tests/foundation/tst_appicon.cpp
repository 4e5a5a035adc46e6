// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppId.h"
#include "ui/AppIcon.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Compared premultiplied, the form pixmaps keep: back to straight alpha, soft edges would round.
QImage render(const QIcon& icon, int size) {
    return icon.pixmap(QSize(size, size), 1.0).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The drawing as it lies in the source tree, which the program carries compiled in.
QImage drawn(int size) {
    return QImage(QStringLiteral(HALVORY_SOURCE_DIR "/resources/icons/png/%1.png").arg(size))
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

// The application icon: the installed theme's, else the compiled-in copy. The tray shows it until a
// check has figures: tests/app/tst_launch.
class TestAppIcon : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanupTestCase();
    void anInstalledThemeIconWins();
    void withoutItTheCompiledInDrawingServesEverySize_data();
    void withoutItTheCompiledInDrawingServesEverySize();

private:
    QTemporaryDir empty_;
};

void TestAppIcon::init() {
    QIcon::setThemeSearchPaths({empty_.path()});
    QIcon::setThemeName(QStringLiteral("hicolor"));
}

void TestAppIcon::cleanupTestCase() {
    QIcon::setThemeSearchPaths({});
}

void TestAppIcon::anInstalledThemeIconWins() {
    QTemporaryDir share;
    const QString folder = share.filePath(QStringLiteral("hicolor/32x32/apps"));
    QVERIFY(QDir().mkpath(folder));
    QFile index(share.filePath(QStringLiteral("hicolor/index.theme")));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=Hicolor\nDirectories=32x32/apps\n\n[32x32/apps]\nSize=32\nType=Fixed\n");
    index.close();
    QImage themed(32, 32, QImage::Format_ARGB32);
    themed.fill(QColor(0xff, 0x00, 0xff));
    themed = themed.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QVERIFY(themed.save(folder + QStringLiteral("/%1.png").arg(QLatin1String(kAppId))));

    QIcon::setThemeSearchPaths({share.path()});
    QCOMPARE(render(appIcon(), 32), themed);
}

void TestAppIcon::withoutItTheCompiledInDrawingServesEverySize_data() {
    QTest::addColumn<int>("size");
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        QTest::addRow("%d pixels", size) << size;
}

void TestAppIcon::withoutItTheCompiledInDrawingServesEverySize() {
    QFETCH(int, size);
    QCOMPARE(render(appIcon(), size), drawn(size));
}

QTEST_MAIN(TestAppIcon)
#include "tst_appicon.moc"
