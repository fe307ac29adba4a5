import QtQuick
import QtQuick.Controls

// The app's one label. Its text is shown exactly as written: no markup in
// it is read, no picture or link in it is fetched. Site and reader text
// (titles, names, comments, messages) is untrusted, and the app's own words
// need no markup. Only the article body's renderer shows rich text, built
// from its own escaped markup.
Label {
    textFormat: Text.PlainText
}
