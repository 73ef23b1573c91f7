#pragma once

#include <QString>
#include <QStringList>

namespace zephrin {

// Initialises GStreamer for this process the first time; later calls see the same outcome.
// Empty when ready, otherwise why not.
QString initialiseMediaLibrary();

// Every element factory the peer connection engine builds, whatever the configuration.
QStringList mediaElementFactories();

// The factories of `factories` that cannot be instantiated here (missing plugin packages),
// in their order; all of them when GStreamer itself does not start.
QStringList missingElements(const QStringList& factories);

// The start-up smoke check: the engine's missing factories (empty when voice can work).
inline QStringList missingMediaElements() {
    return missingElements(mediaElementFactories());
}

} // namespace zephrin
