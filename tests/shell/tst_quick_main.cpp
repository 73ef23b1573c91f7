/*
 * Runs the QML tests with the application's resource root on the import path and a live
 * translation object visible to QML as i18n.
 */
#include "frame/qml/views_plugins.h"
#include "i18n/i18n.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

// Makes the views' own module importable from the test's QML.
class Setup : public QObject {
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty(QStringLiteral("i18n"), &m_i18n);
    }

private:
    // The context property does not own this object, so it lives as long as the setup.
    zephrin::I18n m_i18n;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_views, Setup)
#include "tst_quick_main.moc"
