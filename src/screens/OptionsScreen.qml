import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kivora

// The reader's notification choices: the main switch, sound and reading
// aloud, and what to follow (sections, keywords, hashtags); then the
// display's, less motion. Every change is applied and saved at once; there
// is nothing to confirm.
Page {
    id: page

    objectName: "optionsScreen"
    Accessible.name: "الإشعارات والخيارات"

    background: Rectangle { color: AppTheme.pageBackground }
    header: KAppBar {
        title: "الخيارات"
        showBack: true
        scrolledUnder: list.contentY > 0
    }

    OptionsScreenState { id: options }
    Component.onCompleted: options.loadCategories()

    // A section heading, at the start edge.
    component SectionHeader: KLabel {
        x: 16
        width: parent ? parent.width - 32 : implicitWidth
        horizontalAlignment: Text.AlignLeft
        font.family: AppTheme.titleFamily
        font.weight: 800
        font.pixelSize: 15
        color: AppTheme.onSurface
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    // A title and a subtitle at the start edge, the switch at the end. The
    // whole row toggles it, and is the keyboard's stop (Space toggles), so
    // that the ring goes round the row and the stop has the row's name.
    // A check delegate, so that a screen reader hears a check box and its
    // state: on other controls the toolkit puts its own role and states
    // back once accessibility is switched on. The switch inside only shows.
    component SwitchRow: CheckDelegate {
        id: row

        property string title
        property string subtitle
        property bool on
        signal switched(bool value)

        width: parent ? parent.width : implicitWidth
        leftPadding: 16
        rightPadding: 16
        topPadding: 8
        bottomPadding: 8
        focusPolicy: Qt.StrongFocus
        indicator: Item {}
        // Shows the stored value; a tap or Space asks for the change, and
        // the value comes back through the options.
        checked: on
        // Also while no screen reader has switched accessibility on.
        Accessible.role: Accessible.CheckBox
        Accessible.checkable: true
        Accessible.checked: checked
        Accessible.name: title
        Accessible.description: subtitle
        Accessible.onPressAction: switched(!on)
        Accessible.onToggleAction: switched(!on)
        FocusRing { offset: -3 }
        onToggled: {
            switched(checked)
            checked = Qt.binding(() => row.on)
        }

        contentItem: RowLayout {
            spacing: 16
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                KLabel {
                    Layout.fillWidth: true
                    text: row.title
                    font: AppTheme.bodyLarge
                    color: row.enabled ? AppTheme.onSurface : Qt.rgba(AppTheme.onSurface.r, AppTheme.onSurface.g, AppTheme.onSurface.b, 0.38)
                    horizontalAlignment: Text.AlignLeft
                    wrapMode: Text.Wrap
                }
                KLabel {
                    Layout.fillWidth: true
                    text: row.subtitle
                    font: AppTheme.bodyMedium
                    color: row.enabled ? AppTheme.onSurfaceVariant : Qt.rgba(AppTheme.onSurface.r, AppTheme.onSurface.g, AppTheme.onSurface.b, 0.38)
                    horizontalAlignment: Text.AlignLeft
                    wrapMode: Text.Wrap
                }
            }
            Switch {
                objectName: "switch"
                focusPolicy: Qt.NoFocus
                // Material draws its shadow through a shader layer, which the software
                // scene graph cannot show: there the surface goes without its shadow
                // rather than vanish.
                Component.onCompleted: if (!AppTheme.shapeLayers) indicator.handle.layer.enabled = false
                // Shows the stored value; a tap asks for the change, and the
                // value comes back through the options.
                checked: row.on
                enabled: row.enabled
                onToggled: {
                    row.switched(checked)
                    checked = Qt.binding(() => row.on)
                }
            }
        }
    }

    // One selectable chip per section, wrapping onto lines; a tap follows
    // or unfollows it.
    component CategoryPicker: Item {
        id: picker

        property var categories: []
        signal toggled(int id)

        implicitHeight: categories.length === 0 ? loadingLine.implicitHeight : chips.implicitHeight

        KLabel {
            id: loadingLine
            objectName: "categoriesLoading"
            visible: picker.categories.length === 0
            width: parent.width
            text: "جارٍ تحميل الأقسام…"
            font: AppTheme.bodyMedium
            color: AppTheme.onSurfaceVariant
            horizontalAlignment: Text.AlignLeft
        }
        ChipFlow {
            id: chips
            width: parent.width
            visible: picker.categories.length > 0
            Repeater {
                model: picker.categories
                // 4 more along the line than between lines.
                Item {
                    width: chip.implicitWidth + 4
                    height: chip.implicitHeight
                    KChip {
                        id: chip
                        objectName: "categoryChip"
                        anchors.left: parent.left
                        text: modelData.name
                        checkable: true
                        checked: modelData.selected
                        // The state decides; a tap only asks.
                        onClicked: {
                            checked = Qt.binding(() => modelData.selected)
                            picker.toggled(modelData.id)
                        }
                    }
                }
            }
        }
    }

    // Chips wrapping onto lines, 4 apart between lines; each chip's cell
    // adds 4 more along the line, for 8.
    component ChipFlow: Flow {
        spacing: 4
    }

    // A field that adds what is typed (on the done key) and the items as
    // chips below it, each with a control that removes it.
    component ChipEditor: Column {
        id: editor

        property alias hint: input.placeholderText
        property var items: []
        property string prefix
        readonly property alias field: input
        signal added(string text)
        signal removed(string item)

        spacing: 8

        KTextField {
            id: input
            objectName: "chipField"
            width: parent.width
            EnterKey.type: Qt.EnterKeyDone
            // Room for the plus sign at the start edge (the paddings are
            // not mirrored with the layout).
            leftPadding: LayoutMirroring.enabled ? 16 : 48
            rightPadding: LayoutMirroring.enabled ? 48 : 16
            onAccepted: {
                editor.added(text)
                text = ""
            }
            KIcon {
                anchors.left: parent.left
                anchors.leftMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                name: "add_round"
                size: 22
                color: AppTheme.onSurfaceVariant
            }
        }
        ChipFlow {
            objectName: "chipList"
            width: parent.width
            visible: editor.items.length > 0
            Repeater {
                model: editor.items
                Item {
                    width: itemChip.implicitWidth + 4
                    height: itemChip.implicitHeight
                    KChip {
                        id: itemChip
                        objectName: "itemChip"
                        anchors.left: parent.left
                        // A right-to-left mark first, so that the prefix stays
                        // at the start even before a Latin word.
                        text: (editor.prefix !== "" ? "\u200F" + editor.prefix : "") + modelData
                        deletable: true
                        onDeleteRequested: editor.removed(modelData)
                    }
                }
            }
        }
    }

    Flickable {
        id: list
        objectName: "optionsList"
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: content
            y: 16
            width: Math.min(list.width, 720)
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12

            readonly property real inset: 16

            SectionHeader {
                text: "تنبيهات الأخبار"
            }
            Column {
                width: parent.width
                SwitchRow {
                    objectName: "enabledRow"
                    title: "تفعيل الإشعارات"
                    subtitle: "استقبل تنبيهًا عند نشر خبر جديد"
                    on: options.enabled
                    onSwitched: value => options.setEnabled(value)
                }
                SwitchRow {
                    objectName: "soundRow"
                    title: "صوت التنبيه"
                    subtitle: "تشغيل صوت عند وصول خبر جديد"
                    on: options.sound
                    enabled: options.enabled
                    onSwitched: value => options.setSound(value)
                }
                SwitchRow {
                    objectName: "autoReadRow"
                    title: "القراءة التلقائية"
                    subtitle: "قراءة الأخبار الجديدة صوتيًا فور وصولها"
                    on: options.autoRead
                    enabled: options.enabled
                    onSwitched: value => options.setAutoRead(value)
                }
            }
            KLabel {
                objectName: "everythingHint"
                visible: options.showEverythingHint
                x: content.inset
                width: parent.width - 2 * content.inset
                text: "لم تحدّد متابعات — ستصلك تنبيهات بكل الأخبار الجديدة."
                font: AppTheme.bodySmall
                color: AppTheme.primary
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
            }
            KDivider { width: parent.width }

            SectionHeader {
                text: "الأقسام المتابَعة"
            }
            CategoryPicker {
                objectName: "categoryPicker"
                x: content.inset
                width: parent.width - 2 * content.inset
                categories: options.categories
                onToggled: id => options.toggleCategory(id)
            }
            KDivider { width: parent.width }

            SectionHeader {
                text: "كلمات مفتاحية"
            }
            ChipEditor {
                objectName: "keywordEditor"
                x: content.inset
                width: parent.width - 2 * content.inset
                hint: "أضف كلمة ثم اضغط إدخال"
                items: options.keywords
                prefix: ""
                onAdded: text => options.submitKeyword(text)
                onRemoved: item => options.removeKeyword(item)
            }
            KDivider { width: parent.width }

            SectionHeader {
                text: "وسوم (هاشتاغ)"
            }
            ChipEditor {
                objectName: "hashtagEditor"
                x: content.inset
                width: parent.width - 2 * content.inset
                hint: "أضف وسمًا ثم اضغط إدخال"
                items: options.hashtags
                prefix: "#"
                onAdded: text => options.submitHashtag(text)
                onRemoved: item => options.removeHashtag(item)
            }
            KDivider { width: parent.width }

            SectionHeader {
                text: "العرض"
            }
            SwitchRow {
                objectName: "reducedMotionRow"
                title: "تقليل الحركة"
                subtitle: "إيقاف شريط العناوين المتحرك والتمرير التلقائي"
                on: ReducedMotion.chosen
                onSwitched: value => ReducedMotion.chosen = value
            }
        }
    }
}
