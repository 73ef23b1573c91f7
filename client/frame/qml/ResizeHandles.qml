import QtQuick
import QtQuick.Window
import Zephrin.Frame

// Edges and corners that resize the frameless window: the platform's own resize where it offers
// one, else the geometry follows the pointer. Gone while the window is maximised or full screen.
Item {
    id: handles
    required property Window window
    readonly property int edge: 6
    readonly property int corner: 12

    anchors.fill: parent
    visible: window.visibility === Window.Windowed
    z: 1000

    WindowResize { id: resize }

    component Handle: MouseArea {
        id: handle
        required property int edges
        property rect startGeometry
        property point startPointer
        property bool manual: false

        acceptedButtons: Qt.LeftButton
        Accessible.ignored: true
        cursorShape: edges === (Qt.LeftEdge | Qt.TopEdge) || edges === (Qt.RightEdge | Qt.BottomEdge)
                     ? Qt.SizeFDiagCursor
                     : edges === (Qt.RightEdge | Qt.TopEdge) || edges === (Qt.LeftEdge | Qt.BottomEdge)
                       ? Qt.SizeBDiagCursor
                       : (edges & (Qt.LeftEdge | Qt.RightEdge)) ? Qt.SizeHorCursor : Qt.SizeVerCursor

        onPressed: (mouse) => {
            handle.manual = !handles.window.startSystemResize(handle.edges)
            if (!handle.manual)
                return
            handle.startGeometry = Qt.rect(handles.window.x, handles.window.y,
                                           handles.window.width, handles.window.height)
            handle.startPointer = handle.mapToGlobal(mouse.x, mouse.y)
        }
        onPositionChanged: (mouse) => {
            if (!handle.manual || !pressed)
                return
            const pointer = handle.mapToGlobal(mouse.x, mouse.y)
            const next = resize.resize(handle.startGeometry, handle.edges,
                                       Qt.point(pointer.x - handle.startPointer.x,
                                                pointer.y - handle.startPointer.y),
                                       Qt.size(handles.window.minimumWidth, handles.window.minimumHeight))
            handles.window.x = next.x
            handles.window.y = next.y
            handles.window.width = next.width
            handles.window.height = next.height
        }
        onReleased: handle.manual = false
    }

    Handle { edges: Qt.LeftEdge; x: 0; y: handles.corner; width: handles.edge; height: parent.height - 2 * handles.corner }
    Handle { edges: Qt.RightEdge; x: parent.width - handles.edge; y: handles.corner; width: handles.edge; height: parent.height - 2 * handles.corner }
    Handle { edges: Qt.TopEdge; x: handles.corner; y: 0; width: parent.width - 2 * handles.corner; height: handles.edge }
    Handle { edges: Qt.BottomEdge; x: handles.corner; y: parent.height - handles.edge; width: parent.width - 2 * handles.corner; height: handles.edge }
    Handle { edges: Qt.LeftEdge | Qt.TopEdge; x: 0; y: 0; width: handles.corner; height: handles.corner }
    Handle { edges: Qt.RightEdge | Qt.TopEdge; x: parent.width - handles.corner; y: 0; width: handles.corner; height: handles.corner }
    Handle { edges: Qt.LeftEdge | Qt.BottomEdge; x: 0; y: parent.height - handles.corner; width: handles.corner; height: handles.corner }
    Handle { edges: Qt.RightEdge | Qt.BottomEdge; x: parent.width - handles.corner; y: parent.height - handles.corner; width: handles.corner; height: handles.corner }
}
