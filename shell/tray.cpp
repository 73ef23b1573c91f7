/*
 * Keeps an icon in the system tray: a plain click toggles the main window, and the menu shows it
 * or ends the event loop with exit code 0.
 */
#include "tray.h"

#include "core/logging.h"
#include "identity.h"
#include "main_window.h"

#include <QApplication>

namespace zephrin {

Tray::Tray(MainWindow& window, QIcon icon, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_menu(std::make_unique<QMenu>())
{
    QAction* show = m_menu->addAction(QStringLiteral("Zephrin'i Göster"));
    show->setObjectName(QStringLiteral("show"));
    connect(show, &QAction::triggered, this, [this] { m_window.showMainWindow(); });
    m_menu->addSeparator();
    QAction* quit = m_menu->addAction(QStringLiteral("Uygulamayı kapat"));
    quit->setObjectName(QStringLiteral("quit"));
    connect(quit, &QAction::triggered, qApp, [] { QCoreApplication::exit(0); });

    m_icon.setIcon(icon);
    m_icon.setToolTip(identity::productName);
    // The icon does not take ownership of the menu. m_menu is declared before m_icon, so it is
    // destroyed after it.
    m_icon.setContextMenu(m_menu.get());
    connect(&m_icon, &QSystemTrayIcon::activated, this, &Tray::onActivated);
    m_icon.show();
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        qCInfo(lcShell) << "no system tray yet; the icon appears when one starts";
}

void Tray::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    // Other activations, such as the request for the context menu, must not toggle the window.
    if (reason != QSystemTrayIcon::Trigger)
        return;
    // A null window counts as hidden, so the click shows it.
    QQuickWindow* window = m_window.window();
    if (window && window->isVisible())
        m_window.hide();
    else
        m_window.showMainWindow();
}

} // namespace zephrin
