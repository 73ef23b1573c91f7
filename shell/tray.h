#pragma once

#include <QMenu>
#include <QSystemTrayIcon>

#include <memory>

namespace zephrin {

class MainWindow;

// The tray icon: the way back to a hidden window and the way to quit.
class Tray : public QObject {
    Q_OBJECT

public:
    Tray(MainWindow& window, QIcon icon, QObject* parent = nullptr);

private:
    void onActivated(QSystemTrayIcon::ActivationReason reason);

    MainWindow& m_window;
    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon m_icon;
};

} // namespace zephrin
