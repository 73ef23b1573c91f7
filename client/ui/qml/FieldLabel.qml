import QtQuick
import QtQuick.Controls.Basic
import Zephrin.Ui

Label {
    color: Theme.textMuted
    font.pixelSize: 12
    font.weight: Font.DemiBold
    font.letterSpacing: 0.4
}
