import QtQuick
import QtQuick.Shapes
import Kivora

// One Material icon (see Icons), drawn from its outline so that it stays
// crisp at any size and takes any colour.
Item {
    id: root

    property string name
    property color color: AppTheme.onSurface
    property real size: 24

    implicitWidth: size
    implicitHeight: size
    // Multisampled, so that the outline's edges are smooth. On the software
    // scene graph the layer is what keeps the icon inside its clip: there a
    // shape is a render node, and one wholly outside its clipping ancestor
    // (the partly hidden card of a scrolled strip) is handed an empty clip
    // region, which the shape renderer takes for "no clip" and paints
    // unclipped, where nothing ever repaints it again. Drawn into a layer,
    // the icon is an ordinary picture node that the clip holds. But at a
    // scale other than 1 (the desktop's text or display scaling) the
    // software scene graph draws a layer only in part, so the icon goes
    // without one there.
    layer.enabled: AppTheme.shapeLayers || Screen.devicePixelRatio === 1
    layer.samples: AppTheme.shapeLayers ? 4 : 0
    layer.smooth: true

    // Made anew each time the icon enters a window (a sheet or menu opened
    // again): the software scene graph's shape renderer keeps a pointer to
    // its last node, and a new node at the old one's address would be taken
    // for it and drawn from an empty list, which crashes.
    Loader {
        active: root.Window.window !== null
        sourceComponent: Shape {
            width: 24
            height: 24
            transformOrigin: Item.TopLeft
            scale: root.size / 24
            ShapePath {
                fillColor: root.color
                fillRule: ShapePath.WindingFill
                strokeWidth: -1
                strokeColor: "transparent"
                PathSvg { path: Icons.path(root.name) }
            }
        }
    }
}
