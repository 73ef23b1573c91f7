#pragma once

#include <QByteArray>
#include <QString>

namespace zephrin {

// The GStreamer library of this process. Constructing one initialises the library the first time
// in the process; later ones see the same outcome.
class GStreamerLibrary {
public:
    GStreamerLibrary();

    bool ready() const { return m_error.isEmpty(); }
    // Why the library could not be initialised; empty when it is ready.
    QString error() const { return m_error; }
    // False for everything when the library is not ready.
    bool hasElement(const QByteArray& factoryName) const;

private:
    QString m_error;
};

} // namespace zephrin
