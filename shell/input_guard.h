#pragma once

#include <QKeyCombination>
#include <QObject>

namespace zephrin {

// Swallows the reload, developer-tool and view-source shortcuts so they have no effect anywhere.
class InputGuard : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    static bool isSwallowed(QKeyCombination combination);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace zephrin
