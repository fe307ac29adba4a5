import QtQuick
import QtQuick.Controls
import Kivora

// A table of an article body as a grid: header cells bold on a tinted
// ground, each column as wide as its widest cell (wrapping past 320), borders
// in the theme's outline colour. Stretched to the column's width when it is
// narrower; scrolled sideways inside the body when it is wider. Columns run
// from the table's start edge, by the language of its text. Cells keep their
// formatting and links.
Column {
    id: table

    required property var block
    // The reader's text size.
    property real textScale: 1

    readonly property int columns: Math.max(1, block.columns)
    readonly property real padding: 8
    readonly property real widest: 320
    // Each column's unwrapped width, measured from its single-column cells.
    property var natural: []
    readonly property var widths: {
        const w = []
        let sum = 0
        for (let c = 0; c < columns; ++c) {
            w.push(Math.min(widest, Math.max(48, natural[c] || 0)))
            sum += w[c]
        }
        // The outer border takes one pixel more.
        if (sum > 0 && sum < width - 1)
            for (let c = 0; c < columns; ++c)
                w[c] *= (width - 1) / sum
        return w
    }
    // On whole pixels, so that every border is one pixel wide.
    readonly property var starts: {
        const s = [0]
        let exact = 0
        for (let c = 0; c < columns; ++c) {
            exact += widths[c]
            s.push(Math.round(exact))
        }
        return s
    }
    readonly property real gridWidth: starts[columns]

    function measure() {
        const n = []
        for (let r = 0; r < rowsRepeater.count; ++r) {
            const row = rowsRepeater.itemAt(r)
            for (let i = 0; row && i < row.cells.count; ++i) {
                const cell = row.cells.itemAt(i)
                if (cell && cell.span === 1)
                    n[cell.column] = Math.max(n[cell.column] || 0, Math.ceil(cell.naturalWidth) + 2 * padding + 1)
            }
        }
        natural = n
    }
    function physical(align, rtl) {
        if (align === "center")
            return Text.AlignHCenter
        if (align === "justify")
            return Text.AlignJustify
        if (align === "left" || align === "right")
            return align === "left" ? Text.AlignLeft : Text.AlignRight
        return ((align === "end") === rtl) ? Text.AlignLeft : Text.AlignRight
    }

    objectName: "table"
    spacing: 8

    Flickable {
        id: scroller
        objectName: "tableScroll"
        width: table.width
        height: grid.height + (interactive ? 12 : 0)
        contentWidth: grid.width
        contentHeight: grid.height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentWidth > width + 0.5
        clip: interactive
        // A right-to-left table starts at its right end.
        onContentWidthChanged: contentX = table.block.rtl ? Math.max(0, contentWidth - width) : 0
        onWidthChanged: contentX = table.block.rtl ? Math.max(0, contentWidth - width) : 0
        ScrollBar.horizontal: ScrollBar {
            objectName: "tableScrollBar"
            policy: scroller.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        Column {
            id: grid
            width: table.gridWidth + 1
            bottomPadding: 1
            // Cells are placed by hand, from the table's own start edge.
            LayoutMirroring.enabled: false
            LayoutMirroring.childrenInherit: true

            Repeater {
                id: rowsRepeater
                model: table.block.rows
                delegate: Item {
                    id: row
                    required property var modelData
                    required property int index
                    readonly property alias cells: cells
                    width: grid.width
                    height: {
                        let h = 0
                        for (let i = 0; i < cells.count; ++i) {
                            const c = cells.itemAt(i)
                            if (c)
                                h = Math.max(h, c.contentHeight)
                        }
                        return Math.ceil(h + 2 * table.padding)
                    }

                    Repeater {
                        id: cells
                        model: row.modelData.cells
                        delegate: Rectangle {
                            id: cell
                            required property var modelData
                            readonly property int column: modelData.column
                            readonly property int span: modelData.span
                            readonly property real spanWidth: table.starts[Math.min(column + span, table.columns)] - table.starts[column]
                            readonly property real contentHeight: cellText.implicitHeight
                            // Its text on one line, for the column's width.
                            readonly property real naturalWidth: cellText.implicitWidth

                            objectName: modelData.header ? "tableHeaderCell" : "tableCell"
                            Accessible.role: modelData.header ? Accessible.ColumnHeader : Accessible.Cell
                            Accessible.name: modelData.plain
                            Accessible.description: "الصف " + (row.index + 1) + "، العمود " + (column + 1)
                            x: table.block.rtl ? table.gridWidth - table.starts[column] - spanWidth : table.starts[column]
                            width: spanWidth + 1
                            height: row.height + 1
                            color: modelData.header ? AppTheme.surfaceContainerHigh : "transparent"
                            border.color: AppTheme.outlineVariant
                            border.width: 1

                            Text {
                                id: cellText
                                x: table.padding
                                y: table.padding
                                width: cell.spanWidth - 2 * table.padding
                                // Built by ArticleBlocks from plain runs; a
                                // direction mark orders it as its table.
                                text: cell.modelData.text === "" ? "" : (table.block.rtl ? "\u200f" : "\u200e")
                                      + (focusedMarkup !== "" ? focusedMarkup : cell.modelData.text)
                                // Set by the link that has the keyboard's focus.
                                property string focusedMarkup
                                textFormat: Text.RichText
                                wrapMode: Text.Wrap
                                horizontalAlignment: table.physical(cell.modelData.align, table.block.rtl)
                                font.family: AppTheme.textFamily
                                font.pixelSize: Math.round(15 * table.textScale)
                                lineHeightMode: Text.FixedHeight
                                lineHeight: Math.round(24 * table.textScale)
                                Accessible.ignored: true
                                color: AppTheme.onSurface
                                onLinkActivated: (link) => UrlLauncher.open(link)
                                onImplicitWidthChanged: Qt.callLater(table.measure)
                                Component.onCompleted: Qt.callLater(table.measure)

                                HoverHandler {
                                    cursorShape: parent.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
                                }
                                TextLines { anchors.fill: parent; target: parent }
                                // Its links, as stops of their own.
                                Repeater {
                                    model: cell.modelData.links
                                    delegate: BodyLink {}
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    Text {
        objectName: "caption"
        width: table.width
        visible: text !== ""
        text: table.block.caption === "" ? "" : (table.block.captionRtl ? "\u200f" : "\u200e") + table.block.caption
        textFormat: Text.RichText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font.family: AppTheme.textFamily
        font.pixelSize: Math.round(16.5 * table.textScale * 0.82)
        lineHeightMode: Text.FixedHeight
        lineHeight: Math.round(font.pixelSize * 1.6)
        color: AppTheme.caption
        onLinkActivated: (link) => UrlLauncher.open(link)
        Accessible.role: Accessible.StaticText
        Accessible.name: table.block.captionPlain
        TextLines { anchors.fill: parent; target: parent }
    }
}
