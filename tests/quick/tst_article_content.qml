import QtQuick
import QtTest
import Kivora

// The article body as the reader sees it: the quotation's bar, padding and
// margins, the link colour in a heading, a picture's spinner while it loads
// and no trace of it once it fails, and nothing at all for empty content.
Item {
    id: root
    width: 600
    height: 900
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    Component {
        id: contentComponent
        ArticleContent { width: 600 }
    }

    TestCase {
        name: "ArticleContent"
        when: windowShown

        function make(html) {
            const content = createTemporaryObject(contentComponent, root, { html: html })
            verify(content)
            // The body is parsed on a worker thread, then laid out.
            tryVerify(() => content.ready, 5000)
            verify(waitForItemPolished(content))
            return content
        }
        function item(parentItem, name) {
            const found = findChild(parentItem, name)
            verify(found, "no item named " + name)
            return found
        }
        function rectOf(it) {
            const p = it.mapToItem(root, 0, 0)
            return { left: p.x, right: p.x + it.width, top: p.y, bottom: p.y + it.height }
        }

        function test_emptyContent_data() {
            return [
                { tag: "empty", html: "" },
                { tag: "blank paragraphs", html: "<p>&nbsp;</p> <p></p>" },
                { tag: "only a script", html: "<script>document.title = 'x'</script>" },
            ]
        }
        function test_emptyContent(data) {
            const content = make(data.html)
            compare(content.blockCount, 0)
            compare(content.implicitHeight, 0)
        }

        function test_quotation() {
            const content = make("<p>قبل</p><blockquote><p>لن ننتظر أن تأتينا التقنية جاهزة.</p></blockquote><p>بعد</p>")
            waitForRendering(content)
            const quote = rectOf(item(content, "quote"))
            const bar = rectOf(item(content, "quoteBar"))
            const text = rectOf(item(findChild(content, "quote"), "paragraph"))
            // 3 px in the link colour on the right, the start side.
            compare(bar.right - bar.left, 3)
            compare(bar.right, quote.right)
            compare(bar.bottom - bar.top, quote.bottom - quote.top)
            compare(item(content, "quoteBar").color, AppTheme.link)
            compare(quote.right, 600)
            compare(quote.left, 0)
            // Padding of 8 by 14 inside the bar.
            compare(text.right, bar.left - 14)
            compare(text.left, quote.left + 14)
            compare(text.top, quote.top + 8)
            compare(quote.bottom, text.bottom + 8)
            // Margins of 14 collapse with the paragraphs' 16.5.
            const paragraphs = []
            for (let i = 0; i < content.children.length; ++i)
                if (content.children[i].item)
                    paragraphs.push(content.children[i])
            compare(paragraphs.length, 3)
            compare(quote.top - rectOf(paragraphs[0]).bottom, 16.5)
        }

        function test_linkInHeading() {
            const content = make("<h2>عنوان <a href=\"https://news.example/t\">مع رابط</a></h2>")
            const heading = item(content, "heading")
            waitForRendering(heading)
            compare(heading.font.weight, 800)
            const image = grabImage(heading)
            // The link's pixels are in its own blue, and no row of blue runs
            // under the whole link as an underline would.
            let blue = 0, minX = heading.width, maxX = -1, longest = 0
            for (let y = 0; y < heading.height; ++y) {
                let run = 0
                for (let x = 0; x < heading.width; ++x) {
                    const p = image.pixel(x, y)
                    if (p.b > 0.6 && p.r < 0.3 && p.g < 0.45) {
                        ++blue
                        ++run
                        minX = Math.min(minX, x)
                        maxX = Math.max(maxX, x)
                        longest = Math.max(longest, run)
                    } else {
                        run = 0
                    }
                }
            }
            verify(blue > 20, "link pixels: " + blue)
            verify(longest < 0.8 * (maxX - minX), "a blue line " + longest + " px long under a link " + (maxX - minX) + " px wide")
        }

        // Lost entirely, undescribed and unsized, a picture still keeps its
        // place: the reader sees that something is missing.
        function test_failedPictureLeavesItsPlaceholder() {
            // Nothing listens on port 9 of this machine.
            const html = "<p>قبل</p><figure><img src=\"http://127.0.0.1:9/missing.png\"></figure><p>بعد</p>"
            const content = make(html)
            const picture = item(content, "contentPicture")
            // While it loads: a small spinner, inset by 8.
            const spinner = item(content, "pictureSpinner")
            if (picture.status === Image.Loading) {
                verify(spinner.visible)
                compare(spinner.width, 18)
                compare(picture.parent.implicitHeight, 34)
            }
            tryCompare(picture, "status", Image.Error, 10000)
            verify(!spinner.visible)
            const placeholder = item(content, "picturePlaceholder")
            tryCompare(placeholder, "visible", true)
            verify(placeholder.height >= 72)
            const without = make("<p>قبل</p><p>بعد</p>")
            tryVerify(() => content.implicitHeight >= without.implicitHeight + 72)
        }

        function test_disallowedPictureIsNotRequested() {
            const content = make("<p>نص</p><img src=\"file:///etc/hosts\"><img src=\"data:image/png;base64,AAAA\">")
            compare(content.blockCount, 1)
            compare(findChild(content, "contentPicture"), null)
        }
    }
}
