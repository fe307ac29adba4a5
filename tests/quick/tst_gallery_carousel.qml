import QtQuick
import QtTest
import Kivora
import KivoraTest

// The gallery carousel: slides and dots for up to 10 articles, the
// automatic advance that wraps after the last slide, and swipes that the
// next advance continues from.
Item {
    id: root
    width: 600
    height: 400
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    // Their pictures are never served: what counts is whether a slide asks.
    function articles(count) {
        const list = []
        for (let i = 0; i < count; ++i)
            list.push(Fixtures.article(500 + i, "خبر مميز رقم " + (i + 1), i === 1 ? "" : "اقتصاد",
                                       "http://127.0.0.1:9/slide-" + i + ".jpg"))
        return list
    }

    Component {
        id: carouselComponent
        GalleryCarousel { width: root.width }
    }

    TestCase {
        name: "GalleryCarousel"
        when: windowShown

        function make(count) {
            const c = createTemporaryObject(carouselComponent, root, { articles: articles(count) })
            verify(c)
            waitForRendering(c)
            return c
        }
        function dots(c) {
            const row = findChild(c, "galleryDots")
            const list = []
            for (let i = 0; i < row.children.length; ++i)
                if (row.children[i].current !== undefined)
                    list.push(row.children[i])
            return list
        }
        // Waits out the 450 ms slide and the 250 ms dot animation.
        function advanceAndSettle(c) {
            c.advanceOnce()
            wait(600)
        }
        // The slide whose middle is in the middle of the view.
        function slideShown(c) {
            return c.view.indexAt(c.view.contentX + c.view.width / 2, c.view.height / 2)
        }

        function test_slidesAndDots_data() {
            return [
                { tag: "none", count: 0, slides: 0, height: 0, timer: false },
                { tag: "one", count: 1, slides: 1, height: 267, timer: false },
                { tag: "three", count: 3, slides: 3, height: 267, timer: true },
                { tag: "twelve", count: 12, slides: 10, height: 267, timer: true },
            ]
        }
        function test_slidesAndDots(data) {
            const c = make(data.count)
            compare(c.count, data.slides)
            compare(c.view.count, data.slides)
            compare(dots(c).length, data.slides)
            compare(c.implicitHeight, data.height)
            // One article: no automatic advance at all.
            compare(c.advanceTimer.running, data.timer)
            compare(c.advanceTimer.interval, 5000)
        }

        // Slides shown after each automatic advance, from the first.
        function test_advanceWraps_data() {
            return [
                { tag: "three articles", count: 3, start: 0, shown: [1, 2, 0, 1] },
                { tag: "after the tenth of twelve comes the first", count: 12, start: 8, shown: [9, 0] },
            ]
        }
        function test_advanceWraps(data) {
            const c = make(data.count)
            c.advanceTimer.stop() // the test gives the ticks
            if (data.start) {
                c.view.positionViewAtIndex(data.start, ListView.Beginning)
                compare(c.index, data.start)
            }
            for (const expected of data.shown) {
                advanceAndSettle(c)
                compare(c.index, expected)
                compare(slideShown(c), expected)
                // The current dot is wide and in the primary colour.
                const d = dots(c)
                for (let i = 0; i < d.length; ++i) {
                    const bar = d[i].children[0]
                    tryCompare(bar, "width", i === expected ? 22 : 7) // its width animates
                    compare(Qt.colorEqual(bar.color, i === expected ? AppTheme.primary : AppTheme.outlineVariant), true)
                }
                // Side by side from the right edge, the first dot rightmost,
                // and within the row.
                const row = findChild(c, "galleryDots")
                compare(d[0].x + d[0].width, row.width)
                for (let i = 1; i < d.length; ++i)
                    compare(d[i].x + d[i].width, d[i - 1].x)
                compare(d[d.length - 1].x, 0)
            }
        }

        function test_advanceIsAnimated() {
            const c = make(3)
            c.advanceTimer.stop()
            const from = c.view.contentX
            c.advanceOnce()
            wait(200) // within the 450 ms move
            verify(c.view.contentX !== from)
            verify(slideShown(c) >= 0)
            wait(400)
            compare(c.index, 1)
        }

        // A swipe toward the next slide: in a right-to-left layout the next
        // slide lies to the left, so the content is dragged to the right.
        function test_swipeThenTickContinues() {
            const c = make(6)
            verify(c.advanceTimer.running)
            for (let i = 0; i < 3; ++i) {
                mouseDrag(c.view, c.view.width * 0.2, 120, c.view.width * 0.6, 0)
                tryCompare(c.view, "moving", false)
            }
            compare(c.index, 3) // the fourth slide
            compare(slideShown(c), 3)
            verify(c.advanceTimer.running) // the rhythm was not broken
            c.advanceTimer.stop()
            advanceAndSettle(c)
            compare(c.index, 4) // the fifth slide
        }

        function test_noAdvanceWhileHidden() {
            const c = make(3)
            c.advanceTimer.stop()
            c.visible = false
            advanceAndSettle(c)
            compare(c.index, 0)
            c.visible = true
            advanceAndSettle(c)
            compare(c.index, 1)
        }

        // Whether slide `i` is built and has asked for its picture.
        function asked(c, i) {
            const slide = c.view.itemAtIndex(i)
            return slide !== null && String(findChild(slide, "picture").source) !== ""
        }

        // The view keeps the slide shown and those beside it, each with its
        // picture asked for, so that a move finds the next one ready; the
        // others are let go with their pictures. At first only the next
        // slide is built: not every picture is fetched at launch.
        function test_slidesKeptAroundTheOneShown() {
            const c = make(10)
            c.advanceTimer.stop()
            tryVerify(() => asked(c, 1))
            verify(asked(c, 0))
            wait(50)
            compare(c.view.itemAtIndex(3), null)
            for (let i = 1; i < 10; ++i) {
                advanceAndSettle(c)
                compare(c.index, i)
                verify(asked(c, i))
                if (i < 9)
                    tryVerify(() => asked(c, i + 1), 1000, "the next slide is ready before its move")
                if (i >= 2)
                    tryVerify(() => c.view.itemAtIndex(i - 2) === null, 1000, "a slide two back is let go")
            }
        }

        // From the last slide back to the first the move passes over all the
        // others: they are built to be drawn in passing, but none of them
        // asks for its picture, and once there they are let go again.
        function test_passingOverAsksForNoPicture() {
            const c = make(10)
            c.advanceTimer.stop()
            c.view.positionViewAtIndex(9, ListView.Beginning)
            compare(c.index, 9)
            tryVerify(() => asked(c, 8))
            c.advanceOnce()
            let passed = 0
            for (let step = 0; step < 30 && c.view.contentX !== 0; ++step) {
                for (let i = 2; i < 8; ++i) {
                    if (c.view.itemAtIndex(i) !== null) {
                        ++passed
                        verify(!asked(c, i), "slide " + i + " asked in passing")
                    }
                }
                wait(20)
            }
            verify(passed > 0) // the move did build slides on its way
            tryCompare(c, "index", 0)
            tryVerify(() => asked(c, 0) && asked(c, 1))
            for (let i = 3; i < 9; ++i)
                tryVerify(() => c.view.itemAtIndex(i) === null, 1000, "slide " + i + " is let go")
        }
    }
}
