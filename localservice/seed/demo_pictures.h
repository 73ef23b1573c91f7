#pragma once

#include <QByteArray>

// The demo's photos as PNG, drawn at seed time: 800 × 500 each.
QByteArray sunsetPicture();
QByteArray auroraPicture();
QByteArray palettePicture();
