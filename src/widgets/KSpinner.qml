import QtQuick
import QtQuick.Shapes
import QtQuick.Window
import Kivora

// An indeterminate circular progress indicator: an arc that turns while it
// grows and shrinks. 36 px with a 4 px stroke unless told otherwise.
Item {
    id: root

    property real size: 36
    property real strokeWidth: 4
    property color color: AppTheme.primary
    // Turns only where it can be seen: not in a minimised, hidden or covered window.
    property bool running: visible && Window.window !== null
                           && Window.visibility !== Window.Hidden
                           && Window.visibility !== Window.Minimized
                           && !WindowSight.covered

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.ProgressBar
    Accessible.name: "جارٍ التحميل"
    // Multisampled where that is cheap; a layer on either scene graph, since
    // the software one paints a shape beyond its clipping ancestor unclipped
    // (as KIcon says), and a spinner of a picture in a scrolled strip is one;
    // but not on the software one at a scale other than 1, as KIcon says.
    layer.enabled: visible && (AppTheme.shapeLayers || Screen.devicePixelRatio === 1)
    layer.samples: AppTheme.shapeLayers ? 4 : 0

    // Built only while it can be seen: most spinners (every picture's, every
    // busy button's) are hidden most of the time. Made anew in each window
    // it enters, as KIcon's shape is.
    Loader {
        anchors.fill: parent
        active: root.visible && root.Window.window !== null
        sourceComponent: arcComponent
    }

    Component {
        id: arcComponent

        Shape {
            id: arc
            property real sweep: 40

            ShapePath {
                strokeColor: root.color
                strokeWidth: root.strokeWidth
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                PathAngleArc {
                    centerX: root.size / 2
                    centerY: root.size / 2
                    radiusX: (root.size - root.strokeWidth) / 2
                    radiusY: radiusX
                    startAngle: -90
                    sweepAngle: arc.sweep
                }
            }

            RotationAnimator on rotation {
                from: 0
                to: 360
                duration: 1400
                loops: Animation.Infinite
                running: root.running
            }
            SequentialAnimation on sweep {
                loops: Animation.Infinite
                running: root.running
                NumberAnimation { from: 40; to: 270; duration: 700; easing.type: Easing.InOutQuad }
                NumberAnimation { from: 270; to: 40; duration: 700; easing.type: Easing.InOutQuad }
            }
        }
    }
}
