pragma Singleton
import QtQuick

QtObject {
    readonly property color background: "#1e1f24"
    readonly property color surface: "#26272d"
    readonly property color surfaceRaised: "#2f3037"
    readonly property color titleBar: "#17181c"
    readonly property color border: "#34353c"
    readonly property color text: "#e6e7eb"
    readonly property color textMuted: "#9a9ca5"
    readonly property color accent: "#6c7cff"
    readonly property color danger: "#e5484d"
    // White keeps 3:1 against the accent fill (3.5:1) and every dark surface, so a focused accent
    // control (the active server, "Sign in") shows its ring as clearly as any other.
    readonly property color focusRing: "#ffffff"
    // Links and small accent labels on dark surfaces.
    readonly property color link: "#8d99ff"
    readonly property color success: "#3fb27f"
    readonly property color panel: "#1a1b20"
    readonly property color overlay: "#a0000000"
    readonly property color online: "#3fb27f"
    readonly property color idle: "#e0a526"
    readonly property color dnd: "#e5484d"
    readonly property color offline: "#7c7e87"
    readonly property int bottomRailHeight: 72
    readonly property int sideColumnWidth: 264

    function presenceColor(status) {
        switch (status) {
        case "online": return online
        case "idle": return idle
        case "dnd": return dnd
        default: return offline
        }
    }
    readonly property int titleBarHeight: 36
    readonly property string fontFamily: "DejaVu Sans"
}
