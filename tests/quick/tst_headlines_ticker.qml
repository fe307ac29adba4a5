import QtQuick
import QtTest
import Kivora
import KivoraTest

// The headlines ticker: its step per frame and its wrap with injected frame
// times, where the two copies stand in either direction, the first 20
// headlines only, and frame callbacks that stop while it cannot be seen.
Item {
    id: root
    width: 900
    height: 200
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    function articles(count, from) {
        const list = []
        for (let i = 0; i < count; ++i)
            list.push(Fixtures.article((from || 100) + i, "عنوان الخبر رقم " + i, i % 2 ? "" : "محليات"))
        return list
    }

    Component {
        id: tickerComponent
        HeadlinesTicker { width: root.width }
    }
    Component {
        id: leftToRight
        Item {
            property alias ticker: ltrTicker
            width: root.width
            height: 38
            LayoutMirroring.enabled: false
            LayoutMirroring.childrenInherit: true
            HeadlinesTicker { id: ltrTicker; width: parent.width }
        }
    }

    TestCase {
        name: "HeadlinesTicker"
        when: windowShown

        function makeTicker(list) {
            const t = createTemporaryObject(tickerComponent, root, { articles: list })
            verify(t)
            return t
        }
        function rectOf(it) {
            const p = it.mapToItem(root, 0, 0)
            return { left: p.x, right: p.x + it.width }
        }

        // Steps given as [elapsed µs, first copy width], after each the offset
        // and the measured width.
        function test_step_data() {
            return [
                { tag: "the first frame measures and does not move",
                  frames: [[16000, 1000]], offsets: [0], widths: [1000] },
                { tag: "55 px per second once measured",
                  frames: [[0, 1000], [1000000, 1000], [1500000, 1000]], offsets: [0, 55, 82.5], widths: [1000, 1000, 1000] },
                { tag: "nothing moves while the copy has no size",
                  frames: [[16000, 0], [1000000, 0], [2000000, 640], [3000000, 640]],
                  offsets: [0, 0, 0, 55], widths: [0, 0, 640, 640] },
                { tag: "reaching the copy width starts the cycle again",
                  frames: [[0, 100], [1000000, 100], [2000000, 100]], offsets: [0, 55, 10], widths: [100, 100, 100] },
                { tag: "a long gap wraps once in its frame",
                  frames: [[0, 1000], [100000000, 1000], [100016000, 1000]], offsets: [0, 4500, 4500 + 0.88 - 1000], widths: [1000, 1000, 1000] },
                { tag: "the width is measured once",
                  frames: [[0, 1000], [1000000, 700], [2000000, 1300]], offsets: [0, 55, 110], widths: [1000, 1000, 1000] },
            ]
        }
        function test_step(data) {
            const m = createTemporaryObject(motionComponent, root)
            verify(m)
            for (let i = 0; i < data.frames.length; ++i) {
                m.onTick(data.frames[i][0], data.frames[i][1])
                fuzzyCompare(m.offset, data.offsets[i], 1e-6, "offset after frame " + i)
                compare(m.contentWidth, data.widths[i], "width after frame " + i)
            }
            // The pair is moved by width - offset right to left, and by
            // offset - width left to right.
            compare(m.shiftRightToLeft, m.contentWidth - m.offset)
            compare(m.shiftLeftToRight, m.offset - m.contentWidth)
        }
        Component { id: motionComponent; TickerMotion {} }

        function test_remeasureWhenTheHeadlinesChange() {
            const m = createTemporaryObject(motionComponent, root)
            m.onTick(0, 1000)
            m.onTick(10000000, 1000)
            compare(m.offset, 550)
            m.remeasure()
            compare(m.contentWidth, 0)
            compare(m.offset, 550) // the strip stays where it was
            m.onTick(10000000, 400) // a shorter copy: the offset falls within it
            compare(m.contentWidth, 400)
            compare(m.offset, 150)
        }

        function test_noArticlesTakesNoSpace() {
            const t = makeTicker([])
            compare(t.implicitHeight, 0)
            compare(t.implicitWidth, 0)
            verify(!t.frames.running)
        }

        function test_firstTwentyInBothCopies() {
            const t = makeTicker(articles(25))
            compare(t.implicitHeight, 38)
            const first = findChild(t, "tickerFirstCopy")
            const second = findChild(t, "tickerSecondCopy")
            // Each copy: 20 headlines and the repeater.
            compare(first.children.length, 21)
            compare(second.children.length, 21)
            tryVerify(() => t.motion.contentWidth > 0)
            compare(t.motion.contentWidth, first.width)
            compare(second.width, first.width)
            // Every other fixture has no category: its title alone, then the
            // separator.
            // (The second copy's first headlines lie within the lane, so they
            // are shown.)
            for (let i = 0; i < 4; ++i) {
                const parts = second.children[i].children[0].contentItem.children
                compare(parts[0].visible, second.children[i].children[0].visible && i % 2 === 0, "category of " + i)
                compare(parts[0].text, i % 2 === 0 ? "محليات" : "")
                compare(parts[1].width, i % 2 === 0 ? 6 : 0)
                compare(parts[2].text, "عنوان الخبر رقم " + i)
                compare(parts[4].text, "◆")
            }
        }

        // Only the headlines that reach into the lane are shown; the others
        // are hidden in slots that keep their width, so the copies keep
        // their length, and a headline moving into the lane appears.
        function test_onlyHeadlinesWithinTheLaneShown() {
            const t = makeTicker(articles(20))
            tryVerify(() => t.motion.contentWidth > 0)
            t.frames.running = false
            const lane = findChild(t, "tickerLane")
            const copies = [findChild(t, "tickerFirstCopy"), findChild(t, "tickerSecondCopy")]
            const width = t.motion.contentWidth
            verify(width > 2 * lane.width, "copy " + width + " lane " + lane.width)
            function check(when) {
                const l = rectOf(lane)
                let shown = 0
                for (const copy of copies) {
                    for (let i = 0; i < copy.children.length; ++i) {
                        const slot = copy.children[i]
                        if (slot.children.length === 0)
                            continue // the repeater
                        const r = rectOf(slot)
                        const within = r.left < l.right && r.right > l.left
                        compare(slot.children[0].visible, within, when + ": headline " + i)
                        verify(slot.width > 0)
                        if (within)
                            ++shown
                    }
                }
                verify(shown >= 1 && shown < 20, when + ": " + shown + " shown")
                compare(copies[0].width, width)
            }
            check("at rest")
            // Half a copy on: other headlines are in the lane.
            t.motion.onTick(t.motion.clockUs() + 1e6 * (width / 2) / 55, width)
            check("half a copy on")
        }

        // Right to left: the second copy starts at the start (right) edge
        // and the strip moves toward the left; left to right the other way.
        function test_direction_data() {
            return [{ tag: "right to left", rtl: true }, { tag: "left to right", rtl: false }]
        }
        function test_direction(data) {
            const holder = data.rtl ? null : createTemporaryObject(leftToRight, root)
            const t = data.rtl ? makeTicker(articles(6)) : holder.ticker
            if (!data.rtl)
                t.articles = articles(6)
            tryVerify(() => t.motion.contentWidth > 0)
            t.frames.running = false
            const lane = findChild(t, "tickerLane")
            const first = findChild(t, "tickerFirstCopy")
            const second = findChild(t, "tickerSecondCopy")
            const w = t.motion.contentWidth
            const offset = t.motion.offset
            // The copies lie side by side, the first toward the start edge.
            const a = rectOf(first), b = rectOf(second), l = rectOf(lane)
            if (data.rtl) {
                fuzzyCompare(b.right, l.right - offset, 0.01)
                fuzzyCompare(a.left, b.right, 0.01)
            } else {
                fuzzyCompare(b.left, l.left + offset, 0.01)
                fuzzyCompare(a.right, b.left, 0.01)
            }
            // About a second later the strip has moved by as much as the
            // offset grew (about 55 px), toward the end edge.
            verify(offset + 60 < w)
            const before = rectOf(second)
            t.motion.onTick(t.motion.clockUs() + 1000000, w)
            const grew = t.motion.offset - offset
            verify(grew >= 55 && grew < 58, "grew " + grew)
            const moved = rectOf(second).left - before.left
            fuzzyCompare(moved, data.rtl ? -grew : grew, 0.01)
        }

        function test_framesOnlyWhileSeen() {
            const t = makeTicker(articles(4))
            const dot = findChild(t, "pulseDot")
            verify(t.frames.running)
            tryVerify(() => t.motion.offset > 0)
            // The dot pulses between 0.35 and 1.
            const seen = []
            for (let i = 0; i < 6; ++i) {
                wait(150)
                seen.push(dot.opacity)
                verify(dot.opacity >= 0.35 - 1e-6 && dot.opacity <= 1 + 1e-6)
            }
            verify(Math.max(...seen) - Math.min(...seen) > 0.1)

            // Out of sight: no more frames, the strip and the dot stand still.
            t.visible = false
            verify(!t.live)
            verify(!t.frames.running)
            const offset = t.motion.offset
            const opacity = dot.opacity
            wait(300)
            compare(t.motion.offset, offset)
            compare(dot.opacity, opacity)

            // In sight again: it resumes where it stopped, without a jump.
            t.visible = true
            verify(t.frames.running)
            tryVerify(() => t.motion.offset !== offset)
            verify(t.motion.offset - offset < 55, "moved " + (t.motion.offset - offset))
        }

        function test_hiddenWindowStopsFrames() {
            const t = makeTicker(articles(4))
            verify(t.frames.running)
            const window = t.Window.window
            window.hide()
            tryVerify(() => !t.frames.running)
            window.show()
            tryVerify(() => t.frames.running)
            waitForRendering(root)
        }
    }
}
